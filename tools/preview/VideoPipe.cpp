/*
 * Streams raw RGBA frames through a pipe into the standard input of an ffmpeg child process. The
 * constructor finds ffmpeg, makes the pipe and spawns the encoder; frames then go in order through
 * write(), and finish() or the destructor closes the pipe and waits for the child. Closing the
 * write end is what tells ffmpeg that the stream has ended.
 */
#include "VideoPipe.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Failure.h"

extern char** environ;

namespace preview
{

std::string findOnPath(const std::string& program)
{
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
  {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

VideoPipe::VideoPipe(const std::string& outputFile, int width, int height, double fps) : outputFile(outputFile)
{
  const std::string ffmpeg = findOnPath("ffmpeg");
  if (ffmpeg.empty())
    throw Failure(exitFailure, "--video needs ffmpeg on PATH; install it with: apt-get install ffmpeg");

  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::ostringstream rate;
  // The default of 6 digits would turn 23.976024 into 23.976.
  rate.precision(10);
  rate << fps;
  // yuv420p plays everywhere but needs even sides, hence the one-pixel pad where they are odd.
  std::vector<std::string> arguments = {
    ffmpeg,     "-loglevel", "error",   "-y",       "-f", "rawvideo", "-pix_fmt", "rgba",
    "-s",       size,        "-r",      rate.str(), "-i", "-",        "-vf",      "pad=ceil(iw/2)*2:ceil(ih/2)*2",
    "-pix_fmt", "yuv420p",   outputFile};
  // These pointers reach into the strings of `arguments`, which must stay unchanged until the
  // spawn.
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  int ends[2];
  // O_CLOEXEC keeps the write end out of ffmpeg, which would otherwise hold its own input open and
  // never see its end.
  if (pipe2(ends, O_CLOEXEC) != 0)
    throw Failure(exitFailure, std::string("cannot start ffmpeg: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  const int spawned = posix_spawn(&encoder, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's read end gone, a dead encoder makes write() fail instead of block on a full
  // pipe.
  close(ends[0]);
  if (spawned != 0)
  {
    // The destructor does not run when the constructor throws, so the write end is closed here.
    close(ends[1]);
    encoder = -1;
    throw Failure(exitFailure, "cannot start ffmpeg: " + std::string(std::strerror(spawned)));
  }
  pipeFd = ends[1];
  // A dying encoder must show up as a failed write, not end the tool.
  std::signal(SIGPIPE, SIG_IGN);
}

VideoPipe::~VideoPipe()
{
  closeAndWait();
}

void VideoPipe::write(const host::Image& frame)
{
  const std::uint8_t* data = frame.rgba.data();
  size_t left = frame.rgba.size();
  // A pipe may take only part of a frame, so the loop resumes after the bytes accepted.
  while (left > 0)
  {
    const ssize_t written = ::write(pipeFd, data, left);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      throw Failure(exitFailure, "ffmpeg stopped taking frames for '" + outputFile + "'");
    data += written;
    left -= static_cast<size_t>(written);
  }
}

void VideoPipe::finish()
{
  if (closeAndWait() != 0)
    throw Failure(exitFailure, "ffmpeg could not encode '" + outputFile + "'");
}

int VideoPipe::closeAndWait()
{
  // Closing comes first: waiting with the pipe open would hang, as ffmpeg would still expect
  // frames. Both members go back to -1, so the destructor does nothing after finish().
  if (pipeFd >= 0)
  {
    close(pipeFd);
    pipeFd = -1;
  }
  if (encoder < 0)
    return 0;
  int status = 0;
  while (waitpid(encoder, &status, 0) < 0 && errno == EINTR)
  {
  }
  encoder = -1;
  // An encoder killed by a signal has no exit code and counts as 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace preview
