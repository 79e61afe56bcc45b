// A new audio stream restarts the scene state while frames keep coming from another thread.
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "Harness.h"
#include "support/SceneUploads.h"

namespace
{
using Clock = std::chrono::steady_clock;

std::vector<float> toneBlock(int frames, int channels)
{
  std::vector<float> block(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      block[static_cast<size_t>(i) * channels + c] = 0.4f * std::sin(2.0f * 3.14159265f * 80.0f * i / 44100.0f);
  return block;
}

TEST(AudioRestart, NextFrameStartsFromClearedStateTimedFromTheRestart)
{
  SceneUploads uploads;
  Harness harness(32, 18);
  harness.host.settings["preset"] = 3;
  harness.create();
  harness.host.pinClock(Clock::time_point(std::chrono::seconds(100)));
  ASSERT_TRUE(harness.host.start(2, 44100, 16));
  const std::vector<float> block = toneBlock(1024, 2);

  // Build up levels, transient and level memory over a little more than half a second.
  for (int frame = 0; frame < 14; ++frame)
  {
    harness.host.audioData(block.data(), block.size());
    harness.host.advanceClock(std::chrono::milliseconds(45));
    harness.host.render();
  }
  const Scene before = uploads.expectLast();
  ASSERT_GT(before.audio[0], 0.0f);
  ASSERT_GT(before.memory[0][0], 0.0f);
  ASSERT_GT(before.screen[2], 0.5f);

  harness.host.advanceClock(std::chrono::milliseconds(40));
  ASSERT_TRUE(harness.host.start(2, 48000, 16));
  harness.host.advanceClock(std::chrono::milliseconds(30));
  harness.host.render();

  const Scene after = uploads.expectLast();
  // The scene clock restarted and advanced by one delta measured from the restart (30 ms), not
  // from the frame before it (70 ms).
  EXPECT_NEAR(after.screen[2], 0.030f, 1e-6f);
  // No audio since the restart: levels, transient and every memory entry are zero.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(after.audio[i], 0.0f);
  for (const auto& entry : after.memory)
    for (float value : entry)
      ASSERT_EQ(value, 0.0f);
  // The preset and its settled cross-fade are not part of the audio state.
  EXPECT_EQ(after.screen[3], 3.0f);
  EXPECT_EQ(after.transition[1], 1.0f);
  harness.host.stop();
}

TEST(AudioRestart, StreamsRestartingWhileFramesRunKeepTheStateWhole)
{
  SceneUploads uploads;
  Harness harness(32, 18);
  harness.host.settings["preset"] = 3;
  harness.create();
  ASSERT_TRUE(harness.host.start(2, 44100, 16));

  std::atomic<bool> running{true};
  std::atomic<int> restarts{0};
  std::thread audio(
    [&]
    {
      std::mt19937 random(7);
      const std::vector<float> block = toneBlock(4096, 6);
      while (running)
      {
        const int channels = 1 + static_cast<int>(random() % 6);
        harness.host.start(channels, 8000 + static_cast<int>(random() % 90000), 16);
        ++restarts;
        for (int b = 0; b < 5; ++b)
          harness.host.audioData(block.data(), random() % block.size());
      }
    });

  // Counted, not timed: at least 40 frames, and at least 40 restarts among them.
  int frames = 0;
  while (frames < 40 || restarts < 40)
  {
    harness.host.render();
    ++frames;
    const Scene scene = uploads.expectLast();
    ASSERT_GE(scene.screen[2], 0.0f);
    for (int i = 0; i < 4; ++i)
    {
      ASSERT_GE(scene.audio[i], 0.0f);
      ASSERT_LE(scene.audio[i], 1.0f);
    }
    for (const auto& entry : scene.memory)
      for (float value : entry)
      {
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
      }
  }
  running = false;
  audio.join();
  harness.host.stop();
}

} // namespace
