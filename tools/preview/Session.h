// The add-on running inside the Kodi stand-in, fed from an audio source and rendered headless.
//
// The add-on measures each frame's delta on the real steady clock and clamps it to 0.1 s, so
// frames follow wall time: the session sleeps until each frame is due. Two kinds of step:
// - whole steps, at least 0.1 s apart, advance the add-on's clock by exactly 0.1 s however
//   long drawing takes; warm-up and the stills use them, so stills are reproducible;
// - frame steps of 1/fps, used for sequences; a frame that starts late (slow drawing, a busy
//   machine) makes the add-on's clock run ahead of the audio, and renderAt reports it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "AudioSource.h"
#include "KodiHost.h"
#include "RenderTarget.h"

namespace preview
{

constexpr double wholeStepSeconds = 0.1; // the add-on's largest frame delta
constexpr int audioBlockFrames = 1024;

class Session
{
public:
  // Loads and creates the add-on with a drawing area of the given size. Throws Failure.
  Session(const std::string& addonDir, int width, int height, AudioSource& audio);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::vector<std::string>& presetNames() const { return names; }
  // An index 0-6 or a preset name (any case); throws Failure(exitUsage) for anything else.
  int resolvePreset(const std::string& text) const;

  // Starts playback at `startSeconds` of the audio with `preset` as the persisted preset.
  void begin(double startSeconds, int preset);
  // Feeds the audio up to `seconds` after the start, waits until `gapSeconds` have passed
  // since the previous frame (or the start), then has the add-on render a frame. False when
  // the frame began so late that the add-on's clock ran ahead of the audio.
  bool renderAt(double seconds, double gapSeconds);
  // Whole steps of 0.1 s from the current time up to `seconds`.
  void advanceTo(double seconds);
  double now() const { return playedSeconds; }

  host::Image read();
  void loadPreset(int preset);
  void nextPreset();

  double drawingSeconds() const { return drawing.count(); } // render calls and read-backs

private:
  using Clock = std::chrono::steady_clock;

  void feedUntil(double seconds);
  void drawFrame();
  void drawAt(Clock::time_point due);

  host::RenderTarget target; // first, so it outlives the add-on that draws into it
  host::KodiHost kodi;
  AudioSource& audio;
  std::vector<std::string> names;
  std::vector<float> block;
  std::int64_t fedFrames = 0;
  double playedSeconds = 0.0;
  bool started = false;
  Clock::time_point lastFrameBegun;
  Clock::time_point lastFrameEnded;
  std::chrono::duration<double> drawing{0.0};
};

} // namespace preview
