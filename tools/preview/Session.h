// The add-on running inside the Kodi stand-in, fed from an audio source and rendered headless.
//
// The host pins the add-on's steady clock to the audio's timeline: a frame at `seconds` into the
// playback sees exactly that time, however long drawing takes, so frames stay in step with the
// audio and the same command draws the same pixels. The add-on clamps each frame's delta to
// 0.1 s, so warm-up and the stills go in whole steps of that length.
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
  // Feeds the audio up to `seconds` after the start, sets the add-on's clock to that moment and
  // has the add-on render a frame.
  void renderAt(double seconds);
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

  host::RenderTarget target; // first, so it outlives the add-on that draws into it
  host::KodiHost kodi;
  AudioSource& audio;
  std::vector<std::string> names;
  std::vector<float> block;
  std::int64_t fedFrames = 0;
  double playedSeconds = 0.0;
  bool started = false;
  std::chrono::duration<double> drawing{0.0};
};

} // namespace preview
