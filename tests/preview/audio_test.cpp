/*
 * Audio tests of the built tool, run as a separate process and judged by its exit code, its scene
 * dump and its PNG frames. One test feeds in a generated tone followed by silence and compares
 * numbers and pixels from both halves. The others check the order of presets and that two equal
 * runs give equal frames. In each test the exit code and the line count are asserted before any
 * line is indexed, since a failed run would leave nothing to index.
 */
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <sndfile.h>

#include <gtest/gtest.h>

#include "ToolRun.h"

namespace
{
using namespace preview_test;

constexpr int rate = 44100;

// A second and a half of a loud 70 Hz tone on both channels, then as much silence.
void writeBassThenSilence(const std::string& path)
{
  // 66150 frames, or 1.5 s. The buffer holds two halves of two interleaved channels and starts at
  // zero, so only the first half has to be filled.
  constexpr int half = 3 * rate / 2;
  std::vector<float> samples(2 * 2 * half, 0.0f);
  for (int i = 0; i < half; ++i)
    samples[2 * i] = samples[2 * i + 1] = 0.6f * static_cast<float>(std::sin(2.0 * M_PI * 70.0 * i / rate));
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  // Counts here are frames, not floats: 132300 frames are 264600 samples.
  EXPECT_EQ(sf_writef_float(file, samples.data(), 2 * half), 2 * half);
  // Closing completes the WAV header, so it has to happen before the tool opens the file.
  sf_close(file);
}

// Mean red of the 9x9 pixels around the centre, where Resonance's core glow grows with the bass.
double centreRed(const host::Image& image)
{
  double sum = 0.0;
  // At 160x90 this covers x 76 to 84 and y 41 to 49. The divisor 81 is tied to these bounds.
  for (int y = image.height / 2 - 4; y <= image.height / 2 + 4; ++y)
    for (int x = image.width / 2 - 4; x <= image.width / 2 + 4; ++x)
      sum += image.pixel(x, y)[0];
  return sum / 81.0;
}

TEST(PreviewAudio, BassAndSilenceGiveVisiblyDifferentFrames)
{
  const std::string folder = freshFolder("audio");
  const std::string wav = folder + "/bass-then-silence.wav";
  writeBassThenSilence(wav);

  const ToolResult result = runTool({"--audio", wav, "--preset", "1", "--frames", "--fps", "10", "--size", "160x90",
                                     "--out", folder + "/frames", "--dump-scene", folder + "/scene.jsonl"});
  ASSERT_EQ(result.exitCode, 0) << result.output;

  // Three seconds at ten frames a second; frame n shows the audio up to (n + 1) / 10 s.
  const std::vector<std::string> lines = readLines(folder + "/scene.jsonl");
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_NE(lines[29].find("\"frame\": 29, \"file\": \"" + folder + "/frames/frame-00029.png\""), std::string::npos);

  for (size_t frame = 0; frame < lines.size(); ++frame)
    EXPECT_NEAR(sceneOf(lines[frame]).screen[2], 0.1f * (frame + 1), 1e-5f) << "scene clock of frame " << frame;

  // Index 11 is (11 + 1) / 10 = 1.2 s, inside the 1.5 s tone. Index 28 is 2.9 s, which gives the
  // levels 1.4 s to fall after the tone stops.
  const Scene bass = sceneOf(lines[11]);   // 1.2 s: the tone
  const Scene silent = sceneOf(lines[28]); // 2.9 s: long silent
  EXPECT_GT(bass.audio[0], 0.3f) << "bass level during the tone";
  EXPECT_LT(bass.audio[2], 0.05f) << "treble during the tone";
  EXPECT_LT(silent.audio[0], 0.02f) << "bass level in the silence";

  const host::Image toneFrame = readPng(folder + "/frames/frame-00011.png");
  const host::Image silentFrame = readPng(folder + "/frames/frame-00028.png");
  // An unreadable PNG comes back empty, so the widths are checked before centreRed touches pixels.
  ASSERT_EQ(toneFrame.width, 160);
  ASSERT_EQ(silentFrame.width, 160);
  EXPECT_GT(centreRed(toneFrame), centreRed(silentFrame) + 6.0);
}

TEST(PreviewAudio, SwitchingStepsThroughPresetsWithCrossFades)
{
  const std::string folder = freshFolder("switch");
  const ToolResult result = runTool({"--switch-every", "0.5", "--fps", "10", "--seconds", "1.6", "--size", "64x36",
                                     "--dump-scene", folder + "/scene.jsonl", "--frames", "--out", folder});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::vector<std::string> lines = readLines(folder + "/scene.jsonl");
  ASSERT_EQ(lines.size(), 16u);

  // Runs of the same mode collapse into one entry. Switches at 0.5, 1.0 and 1.5 s within 1.6 s
  // therefore leave four entries, starting from mode 0.
  std::vector<int> modes;
  bool fading = false;
  for (const std::string& line : lines)
  {
    const Scene scene = sceneOf(line);
    const int mode = static_cast<int>(scene.screen[3]);
    if (modes.empty() || modes.back() != mode)
      modes.push_back(mode);
    // One frame with progress below 1 is enough; which switch it belongs to does not matter.
    fading = fading || scene.transition[1] < 1.0f;
  }
  EXPECT_EQ(modes, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(fading);
}

TEST(PreviewSequence, FramesStepByOneFrameIntervalAndRepeatExactly)
{
  const std::string folder = freshFolder("sequence");
  std::vector<std::vector<std::string>> dumps;
  for (const char* run : {"a", "b"})
  {
    const std::string out = folder + "/" + run;
    const ToolResult result = runTool({"--preset", "Gravity", "--frames", "--fps", "60", "--seconds", "0.5", "--size",
                                       "64x36", "--out", out, "--dump-scene", out + ".jsonl"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("late"), std::string::npos) << result.output;
    dumps.push_back(readLines(out + ".jsonl"));
    // 60 frames a second for 0.5 s gives 30, the bound the loop below relies on for both dumps.
    ASSERT_EQ(dumps.back().size(), 30u);
  }
  for (size_t frame = 0; frame < 30; ++frame)
  {
    EXPECT_NEAR(sceneOf(dumps[0][frame]).screen[2], (frame + 1) / 60.0f, 1e-5f) << "scene clock of frame " << frame;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05zu.png", frame);
    EXPECT_EQ(readPng(folder + "/a" + name).rgba, readPng(folder + "/b" + name).rgba) << name;
  }
}
} // namespace
