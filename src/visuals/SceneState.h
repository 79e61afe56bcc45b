// The per-frame scene state: frame clock, smoothed levels, transient envelope, level memory
// and the preset cross-fade, advanced once per frame by the frame's measured delta.
#pragma once

#include <chrono>

namespace visuals
{

constexpr int memoryEntries = 32;

struct SceneState
{
  int currentMode = 0;
  int previousMode = 0;
  float transitionMix = 1.0f;
  float levelMemory[memoryEntries][4] = {}; // newest first: bass, mids, treble, transient
  float memoryTimer = 0.0f;
  float transient = 0.0f;
  float previousBass = 0.0f;
  float smoothedLevels[3] = {}; // bass, mids, treble
  float elapsedSeconds = 0.0f;

  // Everything a new audio stream starts from: levels, transient, memory and the scene clock.
  // The modes and the cross-fade are left alone.
  void clearAudio();

  // One frame after the delta is known: scene clock, smoothing, transient, memory, cross-fade.
  // `levels` are the analyser's bass, mids and treble; `activePreset` is read once by the caller.
  void advance(float dt, const float (&levels)[3], int activePreset);
};

// Seconds between two steady-clock readings as a float, clamped to 0..0.1.
float clampedDelta(std::chrono::steady_clock::time_point previous, std::chrono::steady_clock::time_point now);

} // namespace visuals
