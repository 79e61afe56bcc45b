// Three of Kodi's threads at once for about two seconds: audio (new streams and blocks of any
// shape and content), rendering (frames and whole Init/DeInit spans) and the preset and
// setting calls. Nothing may crash, hang or leave the documented ranges.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "addon/Harness.h"
#include "shaders/Scene.h"
#include "support/SceneUploads.h"
#include "support/ScopedEnvironment.h"

namespace
{
using Clock = std::chrono::steady_clock;

constexpr auto runTime = std::chrono::seconds(2);

bool withinUnit(float value)
{
  return value >= 0.0f && value <= 1.0f;
}

bool validMode(float mode)
{
  return mode >= 0.0f && mode <= 6.0f && mode == std::floor(mode);
}

std::vector<float> randomBlock(std::mt19937& random)
{
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1e30f,
                            -1e30f,
                            10.0f};
  std::vector<float> block(random() % 6000);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  for (float& value : block)
    value = random() % 50 == 0 ? specials[random() % 6] : sample(random);
  return block;
}

// Kodi's own rules, which the stand-in host leaves to its caller: the lifecycle calls (start,
// stop) are never made at the same time, and the settings store and log are safe to use from
// any thread. One lock for each stands in for Kodi's.
struct KodiSerialisation
{
  std::mutex lifecycle;
  std::mutex stores;
};

// The presets change thousands of times a second here, so nearly every frame meets branch
// outcomes that the Direct3D layer has built no program variant for yet; building them (slower
// still under the sanitizers) would crowd out the frames this test is about.
struct ProgramsAsCompiled
{
  support::ScopedEnvironment folding{"ORVANE_BRANCH_FOLDING", "0"};
};

TEST(Concurrency, AudioRenderingAndPresetThreadsTogether)
{
  const ProgramsAsCompiled programs;
  SceneUploads uploads;
  Harness harness(24, 16);
  harness.create();
  ASSERT_TRUE(harness.host.start(2, 44100, 16));
  host::KodiHost& host = harness.host;
  KodiSerialisation kodi;
  std::atomic<bool> running{true};
  std::atomic<int> audioStarts{0}, blocks{0}, frames{0}, spans{1}, presetCalls{0};
  std::atomic<int> badPresets{0}, badLevels{0}, failedStarts{0};

  // A start here always finds a span active (the render thread ends and begins spans under the
  // same lock), so it is a new stream and never an Init.
  std::thread audio(
    [&]
    {
      std::mt19937 random(11);
      while (running)
      {
        if (random() % 8 == 0)
        {
          const int channels = static_cast<int>(random() % 40) - 4;
          const int rate = random() % 4 == 0 ? static_cast<int>(random()) : 4000 + static_cast<int>(random() % 400000);
          std::lock_guard<std::mutex> lock(kodi.lifecycle);
          if (!host.start(channels, rate, 16))
            ++failedStarts;
          ++audioStarts;
        }
        const std::vector<float> block = randomBlock(random);
        host.audioData(random() % 16 == 0 ? nullptr : block.data(), block.size());
        ++blocks;
      }
    });

  std::thread presets(
    [&]
    {
      std::mt19937 random(23);
      while (running)
      {
        switch (random() % 9)
        {
        case 0:
        {
          std::lock_guard<std::mutex> lock(kodi.stores);
          host.loadPreset(static_cast<int>(random() % 13) - 3);
          break;
        }
        case 1:
        {
          std::lock_guard<std::mutex> lock(kodi.stores);
          host.nextPreset();
          break;
        }
        case 2:
        {
          std::lock_guard<std::mutex> lock(kodi.stores);
          host.prevPreset();
          break;
        }
        case 3:
        {
          // Only this thread draws random presets, so those calls never overlap.
          std::lock_guard<std::mutex> lock(kodi.stores);
          host.randomPreset();
          break;
        }
        case 4:
          host.lockPreset();
          host.isLocked();
          break;
        case 5: host.changeSetting("preset", static_cast<int>(random() % 11) - 2); break;
        case 6:
        {
          const char* texts[] = {"4", " 6x", "-1", "12", "", "3.9", "+2", "99999999999999999999", "abc"};
          host.changeSetting("preset", texts[random() % 9]);
          break;
        }
        case 7: host.changeSetting("other", "5"); break;
        default: break;
        }
        const int active = host.activePreset();
        if (active < 0 || active > 6)
          ++badPresets;
        ++presetCalls;
      }
    });

  std::mt19937 random(37);
  const Clock::time_point end = Clock::now() + runTime;
  while (Clock::now() < end)
  {
    if (random() % 64 == 0)
    {
      std::scoped_lock lock(kodi.lifecycle, kodi.stores);
      host.stop();
      if (!host.start(2, 48000, 16))
        ++failedStarts;
      ++spans;
    }
    host.render();
    ++frames;

    const std::optional<Scene> uploaded = uploads.latest();
    if (!uploaded)
    {
      ++badLevels;
      continue;
    }
    const Scene& scene = *uploaded;
    bool levelsInRange = true;
    for (float value : scene.audio)
      levelsInRange = levelsInRange && withinUnit(value);
    for (const auto& entry : scene.memory)
      for (float value : entry)
        levelsInRange = levelsInRange && withinUnit(value);
    levelsInRange = levelsInRange && withinUnit(scene.transition[1]) && scene.screen[2] >= 0.0f;
    if (!levelsInRange)
      ++badLevels;
    if (!validMode(scene.screen[3]) || !validMode(scene.transition[0]))
      ++badPresets;
  }
  running = false;
  audio.join();
  presets.join();
  host.stop();

  EXPECT_EQ(badLevels, 0);
  EXPECT_EQ(badPresets, 0);
  EXPECT_EQ(failedStarts, 0);
  // Each thread made real progress; the figures show in the log of the run.
  EXPECT_GT(frames, 20);
  EXPECT_GT(blocks, 20);
  EXPECT_GT(presetCalls, 20);
  std::printf("frames %d, spans %d, audio starts %d, blocks %d, preset calls %d\n", frames.load(), spans.load(),
              audioStarts.load(), blocks.load(), presetCalls.load());
}

} // namespace
