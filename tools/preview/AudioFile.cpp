/*
 * Opens an audio file through libsndfile, refuses one without usable audio, and then hands out
 * interleaved float frames from the current position, which seek moves and read advances.
 */
#include "AudioFile.h"

#include <filesystem>
#include <system_error>

#include "Failure.h"

namespace preview
{

AudioFile::AudioFile(const std::string& path)
{
  const auto cannot = [&path](const std::string& why)
  { return Failure(exitFailure, "cannot read audio file '" + path + "': " + why); };
  // With an error code these checks do not throw; a path that cannot be examined is reported as
  // missing.
  std::error_code error;
  if (!std::filesystem::exists(path, error))
    throw cannot("no such file");
  if (std::filesystem::is_directory(path, error))
    throw cannot("it is a folder");

  file.reset(sf_open(path.c_str(), SFM_READ, &info));
  // A failed open leaves no handle, so the error text is asked for with null.
  if (!file)
    throw cannot(sf_strerror(nullptr));
  // durationSeconds divides by the sample rate and relies on this check.
  if (info.channels < 1 || info.samplerate < 1 || info.frames < 1)
    throw cannot("it holds no audio");
}

double AudioFile::durationSeconds() const
{
  return static_cast<double>(info.frames) / info.samplerate;
}

void AudioFile::seek(std::int64_t frame)
{
  if (sf_seek(file.get(), frame, SEEK_SET) < 0)
    throw Failure(exitFailure, std::string("cannot seek in the audio file: ") + sf_strerror(file.get()));
}

std::size_t AudioFile::read(float* out, std::size_t frames)
{
  const sf_count_t count = sf_readf_float(file.get(), out, static_cast<sf_count_t>(frames));
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

} // namespace preview
