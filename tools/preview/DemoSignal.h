// A synthetic stereo 44.1 kHz track, endless and deterministic: a kick on every beat, a bass
// line, a mid-range chord that swells and fades, and hi-hats on the off-beats, so that every
// band of the analyser and the transient envelope move.
#pragma once

#include "AudioSource.h"

namespace preview
{

class DemoSignal : public AudioSource
{
public:
  static constexpr int rate = 44100;

  int channels() const override { return 2; }
  int sampleRate() const override { return rate; }
  double durationSeconds() const override;
  void seek(std::int64_t frame) override { position = frame < 0 ? 0 : frame; }
  std::size_t read(float* out, std::size_t frames) override;

  // The stereo pair at an absolute frame index; the track is a pure function of time.
  static void sample(std::int64_t frame, float& left, float& right);

private:
  std::int64_t position = 0;
};

} // namespace preview
