// The host can hold the add-on's clock still, so a frame's scene clock is exactly what the host
// says and two runs of the same calls draw the same pixels, however long drawing takes.
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "Harness.h"
#include "support/SceneUploads.h"

namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Reads the third component of the newest scene constants' screen vector, which carries the scene
// clock in seconds. The -1 stands for no scene captured yet and cannot pass for a frame's expected
// clock, as those start at 1/30.
float sceneClock(const SceneUploads& uploads)
{
  const std::optional<Scene> scene = uploads.latest();
  return scene ? scene->screen[2] : -1.0f;
}

// Plays twelve frames on a harness of its own, so two calls share nothing but the preset. One
// clock reading per frame is appended to clocks, which the caller passes in empty.
std::vector<std::uint8_t> playAndDraw(int preset, std::vector<float>& clocks)
{
  SceneUploads uploads;
  Harness harness(48, 27);
  harness.host.settings["preset"] = preset;
  harness.create();
  harness.host.pinClock(Clock::time_point(1000s));
  EXPECT_TRUE(harness.host.start(2, 44100, 16));
  // 2048 interleaved samples are 1024 stereo frames. Halving i gives both channels the same value,
  // and a period of 100 frames at 44100 Hz makes a 441 Hz square wave.
  std::vector<float> block(2048);
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = (i / 2) % 100 < 50 ? 0.5f : -0.5f;
  for (int frame = 0; frame < 12; ++frame)
  {
    harness.host.audioData(block.data(), block.size());
    // The cast to clock ticks comes before the division: 1s / 30 in whole seconds would be zero
    // and the clock would stand still.
    harness.host.advanceClock(std::chrono::duration_cast<Clock::duration>(1s) / 30);
    // Real time passing between frames must not show.
    std::this_thread::sleep_for(std::chrono::milliseconds(frame % 3));
    harness.target.bind();
    harness.host.render();
    clocks.push_back(sceneClock(uploads));
  }
  std::vector<std::uint8_t> pixels = harness.target.read().rgba;
  harness.host.stop();
  return pixels;
}

TEST(PinnedClock, FramesAdvanceByTheHostsStepAndRepeatExactly)
{
  for (int preset : {0, 1})
  {
    std::vector<float> firstClocks;
    std::vector<float> secondClocks;
    const std::vector<std::uint8_t> first = playAndDraw(preset, firstClocks);
    const std::vector<std::uint8_t> second = playAndDraw(preset, secondClocks);
    ASSERT_EQ(firstClocks.size(), 12u);
    // The clock is advanced before each render, so frame 0 shows 1/30 and frame 11 shows 12/30 =
    // 0.4. The pinned start of 1000 s must not appear in it.
    for (size_t frame = 0; frame < firstClocks.size(); ++frame)
      EXPECT_NEAR(firstClocks[frame], (frame + 1) / 30.0f, 1e-5f) << "preset " << preset << " frame " << frame;
    EXPECT_EQ(firstClocks, secondClocks) << "preset " << preset;
    EXPECT_TRUE(first == second) << "preset " << preset << ": two runs drew different pixels";
  }
}

TEST(PinnedClock, RealTimeComesBackWithTheNextHost)
{
  {
    Harness harness(8, 8);
    harness.create();
    harness.host.pinClock(Clock::time_point(5s));
    ASSERT_TRUE(harness.host.start(2, 44100, 16));
    harness.host.render();
    harness.host.stop();
  }
  SceneUploads uploads;
  Harness harness(8, 8);
  harness.create();
  ASSERT_TRUE(harness.host.start(2, 44100, 16));
  harness.host.render();
  const float before = sceneClock(uploads);
  std::this_thread::sleep_for(30ms);
  harness.host.render();
  // A clock still pinned would give a difference of 0. The bound sits 1 ms under the 30 ms slept
  // to absorb rounding, and there is no upper bound because a sleep may overrun.
  EXPECT_GE(sceneClock(uploads) - before, 0.029f);
  harness.host.stop();
}

} // namespace
