/*
 * Encodes a short clip through the tool and has ffprobe measure the result, so the check does not
 * rest on the tool's own report. It needs both programs and is skipped when either is absent.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ToolRun.h"
#include "VideoPipe.h"

namespace
{
using namespace preview_test;

TEST(PreviewVideo, EncodesTheFramesWithFfmpeg)
{
  if (preview::findOnPath("ffmpeg").empty() || preview::findOnPath("ffprobe").empty())
    GTEST_SKIP() << "ffmpeg is not installed";
  const std::string folder = freshFolder("video");
  const std::string clip = folder + "/clip.mp4";
  // An odd size, which the encoder's pixel format cannot take without padding.
  const ToolResult result = runTool({"--video", clip, "--size", "65x37", "--fps", "10", "--seconds", "0.5"});
  ASSERT_EQ(result.exitCode, 0) << result.output;

  const ToolResult probe = runCommand("ffprobe -v error -count_frames -select_streams v:0 "
                                      "-show_entries stream=width,height,nb_read_frames -of csv=p=0 " +
                                      shellQuoted(clip));
  // Width, height and decoded frames, in that order: 65x37 is padded to the next even size, and
  // 0.5 s at 10 frames a second is 5 frames. Log text on stderr would spoil the match, hence "-v
  // error".
  EXPECT_EQ(probe.output, "66,38,5\n");
}
} // namespace
