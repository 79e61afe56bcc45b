/*
 * Advances the animation state by one frame: clock, smoothed levels, transient, level history and
 * preset cross-fade. Order matters in advance, as the transient is taken from the newly smoothed
 * bass and the history stores both.
 */
#include "visuals/SceneState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace visuals
{
namespace
{

constexpr float maxFrameSeconds = 0.1f;
constexpr float smoothingSeconds = 0.065f;
constexpr float transientGain = 7.0f;
constexpr float transientSeconds = 0.4f;
constexpr float memorySeconds = 0.25f;
constexpr float fadeSeconds = 0.65f;

} // namespace

// Modes and transitionMix are left alone, so a running cross-fade goes on.
void SceneState::clearAudio()
{
  std::fill(std::begin(smoothedLevels), std::end(smoothedLevels), 0.0f);
  previousBass = 0.0f;
  transient = 0.0f;
  memoryTimer = 0.0f;
  std::memset(levelMemory, 0, sizeof levelMemory);
  elapsedSeconds = 0.0f;
}

void SceneState::advance(float dt, const float (&levels)[3], int activePreset)
{
  elapsedSeconds += dt;

  // Exponential smoothing keeps the pace independent of frame rate: a frame of 1/60 s closes about
  // 23 percent of the gap.
  const float approach = 1.0f - std::exp(-dt / smoothingSeconds);
  for (int i = 0; i < 3; ++i)
    smoothedLevels[i] = (levels[i] - smoothedLevels[i]) * approach + smoothedLevels[i];

  // Frame-to-frame difference on purpose: a sharp rise within one frame is what counts as a hit.
  const float bass = smoothedLevels[0];
  // A rise of 0.1 gives 0.7, and a falling bass gives 0. The older transient wins while its
  // decayed value is larger.
  const float rise = std::clamp((bass - previousBass) * transientGain, 0.0f, 1.0f);
  transient = std::max(rise, transient * std::exp(-dt / transientSeconds));
  previousBass = bass;

  memoryTimer += dt;
  if (memoryTimer >= memorySeconds)
  {
    // The overshoot is dropped, so pushes come at most once per quarter second.
    memoryTimer = 0.0f;
    // Row 0 is the newest. The ranges overlap, hence memmove; the oldest row drops out.
    std::memmove(levelMemory[1], levelMemory[0], sizeof levelMemory[0] * (memoryEntries - 1));
    levelMemory[0][0] = smoothedLevels[0];
    levelMemory[0][1] = smoothedLevels[1];
    levelMemory[0][2] = smoothedLevels[2];
    levelMemory[0][3] = transient;
  }

  if (activePreset != currentMode)
  {
    // A change during a fade starts again from the mode that was fading in.
    previousMode = currentMode;
    currentMode = activePreset;
    transitionMix = 0.0f;
  }
  transitionMix = std::min(transitionMix + dt / fadeSeconds, 1.0f);
}

float clampedDelta(std::chrono::steady_clock::time_point previous, std::chrono::steady_clock::time_point now)
{
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now - previous).count();
  const float seconds = static_cast<float>(nanoseconds) / 1e9f;
  // After a long pause the animation moves on by 0.1 s at most.
  return std::clamp(seconds, 0.0f, maxFrameSeconds);
}

} // namespace visuals
