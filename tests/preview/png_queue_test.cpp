// Sequences write their PNG files on a thread of their own: every file arrives, and a file that
// cannot be written fails the run with the tool's one-line error.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Failure.h"
#include "PngQueue.h"
#include "ToolRun.h"

namespace
{
using namespace preview_test;

host::Image tile(int shade)
{
  host::Image image;
  image.width = 4;
  image.height = 3;
  image.rgba.assign(4 * 3 * 4, static_cast<std::uint8_t>(shade));
  return image;
}

TEST(PngQueue, WritesEveryQueuedFileAndReportsAFailedOne)
{
  const std::string folder = freshFolder("png-queue");
  {
    preview::PngQueue queue(2);
    for (int i = 0; i < 6; ++i)
      queue.write(folder + "/" + std::to_string(i) + ".png", tile(40 * i));
    queue.finish();
  }
  for (int i = 0; i < 6; ++i)
  {
    const host::Image written = readPng(folder + "/" + std::to_string(i) + ".png");
    ASSERT_EQ(written.width, 4);
    EXPECT_EQ(written.rgba[0], 40 * i);
  }

  preview::PngQueue queue(2);
  queue.write(folder + "/missing/0.png", tile(1));
  try
  {
    queue.finish();
    FAIL() << "the unwritable file went unreported";
  }
  catch (const preview::Failure& failure)
  {
    EXPECT_EQ(failure.code, preview::exitFailure);
    EXPECT_NE(std::string(failure.what()).find("missing/0.png"), std::string::npos) << failure.what();
  }
}

} // namespace
