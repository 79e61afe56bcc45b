// A failure the tool reports as one line and an exit code, rather than a crash.
#pragma once

#include <stdexcept>
#include <string>

namespace preview
{

enum ExitCode
{
  exitOk = 0,
  exitFailure = 1, // something the tool could not do: a file, a folder, the add-on, ffmpeg
  exitUsage = 2,   // the command line asked for something that does not exist
};

struct Failure : std::runtime_error
{
  Failure(ExitCode code, const std::string& message) : std::runtime_error(message), code(code) {}
  ExitCode code;
};

} // namespace preview
