// The pictures the Windows build is compared with: drawn again they come out the same to the
// byte (the comparison rests on it), and the last is taken in the middle of a cross-fade.
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "ComparisonPictures.h"
#include "support/SceneUploads.h"

namespace
{
// Draws the whole picture set twice in one process and compares the runs name by name and byte by
// byte, so state left by the first run would show up in the second. The upload observer exists
// before the first run and is read straight after it, while the last scene is still that run's
// cross-fade. A separate table then checks the comparison function by itself on three-pixel
// images.
TEST(ComparisonPictures, DrawnAgainTheyAreTheSameBytesAndEndHalfwayThroughACrossFade)
{
  SceneUploads uploads;
  const std::vector<host::NamedPicture> first = host::drawComparisonPictures(ORVANE_ADDON_DIR);
  const Scene last = uploads.expectLast();
  EXPECT_EQ(last.screen[3], 2.0f);
  EXPECT_EQ(last.transition[0], 6.0f);
  EXPECT_GT(last.transition[1], 0.25f);
  EXPECT_LT(last.transition[1], 0.75f);

  const std::vector<host::NamedPicture> second = host::drawComparisonPictures(ORVANE_ADDON_DIR);
  const std::vector<std::string> names = {"preset-0", "preset-1", "preset-2", "preset-3",
                                          "preset-4", "preset-5", "preset-6", "crossfade-6-2"};
  ASSERT_EQ(first.size(), names.size());
  ASSERT_EQ(second.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i)
  {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(first[i].name, names[i]);
    EXPECT_EQ(first[i].image.width, host::comparisonWidth);
    EXPECT_EQ(first[i].image.height, host::comparisonHeight);
    EXPECT_EQ(first[i].image.rgba, second[i].image.rgba);
    // Alpha does not count in the comparison, so against an all-zero image the count is of pixels
    // with some colour.
    const host::PictureDifference fromBlack =
      host::comparePictures(first[i].image, host::Image{first[i].image.width, first[i].image.height,
                                                        std::vector<std::uint8_t>(first[i].image.rgba.size(), 0)});
    EXPECT_GT(fromBlack.pixels, host::comparisonWidth * host::comparisonHeight / 2) << "mostly black";
  }
}

TEST(ComparisonPictures, DifferenceIsTheLargestColourChannelAndTheCountOfPixels)
{
  const host::Image base{3, 1, {10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255}};
  struct Case
  {
    const char* name;
    std::vector<std::uint8_t> rgba;
    int largest;
    int pixels;
  };
  // In the last case the first pixel differs by 1 and 2 and the third by 10 and 1: largest 10, and
  // each pixel counts once.
  const Case cases[] = {
    {"the same", base.rgba, 0, 0},
    {"alpha alone", {10, 20, 30, 0, 10, 20, 30, 7, 10, 20, 30, 255}, 0, 0},
    {"one channel of one pixel", {10, 20, 33, 255, 10, 20, 30, 255, 10, 20, 30, 255}, 3, 1},
    {"several channels of two pixels", {9, 22, 30, 255, 10, 20, 30, 255, 0, 20, 31, 255}, 10, 2},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const host::PictureDifference difference = host::comparePictures(base, host::Image{3, 1, c.rgba});
    EXPECT_EQ(difference.largest, c.largest);
    EXPECT_EQ(difference.pixels, c.pixels);
  }
  // A 1x3 image holds the same twelve bytes as the 3x1 base, so only a check of the dimensions can
  // reject it.
  EXPECT_THROW(host::comparePictures(base, host::Image{1, 3, base.rgba}), std::invalid_argument);
}
} // namespace
