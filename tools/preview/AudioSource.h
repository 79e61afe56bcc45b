// Where the samples that drive the add-on come from: an audio file or the demo track.
#pragma once

#include <cstddef>
#include <cstdint>

namespace preview
{

class AudioSource
{
public:
  virtual ~AudioSource() = default;
  virtual int channels() const = 0;
  virtual int sampleRate() const = 0;
  virtual double durationSeconds() const = 0; // infinity for a source without end
  virtual void seek(std::int64_t frame) = 0;
  // Reads up to `frames` interleaved frames into `out`; returns how many it read (0 at the end).
  virtual std::size_t read(float* out, std::size_t frames) = 0;
};

} // namespace preview
