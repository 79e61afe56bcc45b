// An audio file decoded by libsndfile (WAV, FLAC, Ogg Vorbis, Opus, MP3, ...) as float frames.
#pragma once

#include <memory>
#include <string>

#include <sndfile.h>

#include "AudioSource.h"

namespace preview
{

class AudioFile : public AudioSource
{
public:
  // Throws Failure(exitFailure) when the file is missing, unreadable or holds no audio.
  explicit AudioFile(const std::string& path);

  int channels() const override { return info.channels; }
  int sampleRate() const override { return info.samplerate; }
  double durationSeconds() const override;
  void seek(std::int64_t frame) override;
  std::size_t read(float* out, std::size_t frames) override;

private:
  struct Closer
  {
    void operator()(SNDFILE* file) const { sf_close(file); }
  };

  SF_INFO info{};
  std::unique_ptr<SNDFILE, Closer> file;
};

} // namespace preview
