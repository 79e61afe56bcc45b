// Writes a sequence's PNG files on a thread of its own, so that encoding one frame overlaps with
// drawing the next. At most `depth` frames wait; a failure is thrown from the next call.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "RenderTarget.h"

namespace preview
{

class PngQueue
{
public:
  explicit PngQueue(std::size_t depth = 2);
  ~PngQueue(); // waits for the files still queued; a failure then is dropped (see finish)
  PngQueue(const PngQueue&) = delete;
  PngQueue& operator=(const PngQueue&) = delete;

  // Queues the image for `path`; blocks while `depth` frames wait. Throws an earlier write's Failure.
  void write(std::string path, host::Image image);
  // Waits until every queued file is written; throws the first write's Failure, if any.
  void finish();

private:
  void run();
  void rethrowFailure();

  const std::size_t depth;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::pair<std::string, host::Image>> waiting;
  bool writing = false;
  bool stopping = false;
  std::exception_ptr failure;
  std::thread writer;
};

} // namespace preview
