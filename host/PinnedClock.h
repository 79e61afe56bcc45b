// The steady clock as the add-on reads it, held still by the host: while a PinnedClock lives, the
// add-on library's calls to std::chrono::steady_clock::now() return exactly its time, which moves
// only when the host advances it. Nothing else in the process is affected, so the graphics
// driver's threads and timeouts keep real time. One add-on per process, so one pinned clock at a
// time.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "ImportRedirect.h"

namespace host
{

class PinnedClock
{
public:
  using Clock = std::chrono::steady_clock;

  // `library` is the add-on's handle from dlopen or LoadLibrary. Throws std::runtime_error when it
  // cannot be done.
  PinnedClock(void* library, Clock::time_point start);
  ~PinnedClock();
  PinnedClock(const PinnedClock&) = delete;
  PinnedClock& operator=(const PinnedClock&) = delete;

  void set(Clock::time_point time);
  void advance(Clock::duration step);
  Clock::time_point now() const;

private:
  std::vector<std::unique_ptr<ImportRedirect>> redirects; // the add-on's imports its clock reads
};

} // namespace host
