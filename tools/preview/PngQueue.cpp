/*
 * Hands images from the caller to one writer thread through a short queue. One mutex guards the
 * queue, the two flags and the stored failure, and one condition variable carries news in both
 * directions, hence notify_all after each change.
 */
#include "PngQueue.h"

#include "PngWriter.h"

namespace preview
{

// The thread is the last member declared, so everything it uses exists before it starts. The depth
// must be at least 1, or write would wait for room that never comes.
PngQueue::PngQueue(std::size_t depth) : depth(depth), writer([this] { run(); }) {}

PngQueue::~PngQueue()
{
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  changed.notify_all();
  writer.join();
}

void PngQueue::write(std::string path, host::Image image)
{
  std::unique_lock<std::mutex> guard(lock);
  changed.wait(guard, [this] { return waiting.size() < depth || failure; });
  rethrowFailure();
  waiting.emplace_back(std::move(path), std::move(image));
  guard.unlock();
  changed.notify_all();
}

void PngQueue::finish()
{
  std::unique_lock<std::mutex> guard(lock);
  // An image being encoded has already left the queue, so an empty queue alone does not mean that
  // its file is complete.
  changed.wait(guard, [this] { return (waiting.empty() && !writing) || failure; });
  rethrowFailure();
}

// The caller must hold the lock. Taking the exception out means it is thrown once.
void PngQueue::rethrowFailure()
{
  if (failure)
    std::rethrow_exception(std::exchange(failure, nullptr));
}

void PngQueue::run()
{
  std::unique_lock<std::mutex> guard(lock);
  for (;;)
  {
    changed.wait(guard, [this] { return !waiting.empty() || stopping; });
    // Stopping ends the loop once the queue is empty, so files still waiting get written first.
    if (waiting.empty())
      return;
    std::pair<std::string, host::Image> next = std::move(waiting.front());
    waiting.pop_front();
    writing = true;
    // Encoding runs unlocked, so the caller can queue the next frame meanwhile.
    guard.unlock();
    std::exception_ptr failed;
    try
    {
      writePng(next.first, next.second);
    }
    catch (...)
    {
      failed = std::current_exception();
    }
    guard.lock();
    writing = false;
    if (failed && !failure)
      failure = failed;
    // After a failure the waiting images are discarded, not written.
    if (failed)
      waiting.clear();
    changed.notify_all();
  }
}

} // namespace preview
