// Encodes frames to a video file by piping raw RGBA frames into an ffmpeg process.
#pragma once

#include <string>
#include <sys/types.h>

#include "RenderTarget.h"

namespace preview
{

// The full path of `program` found on PATH, or empty.
std::string findOnPath(const std::string& program);

class VideoPipe
{
public:
  // Throws Failure(exitFailure) when ffmpeg is not on PATH or cannot be started.
  VideoPipe(const std::string& outputFile, int width, int height, double fps);
  ~VideoPipe(); // an unfinished pipe is closed and its encoder waited for
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;

  void write(const host::Image& frame);
  // Closes the stream and waits for ffmpeg; throws Failure when it did not succeed.
  void finish();

private:
  int closeAndWait();

  std::string outputFile;
  int pipeFd = -1;
  pid_t encoder = -1;
};

} // namespace preview
