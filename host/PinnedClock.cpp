#include "PinnedClock.h"

#include <atomic>
#include <stdexcept>

namespace host
{
namespace
{
using Clock = PinnedClock::Clock;

// Read by the add-on's threads (rendering and audio), written by the host's.
std::atomic<Clock::rep> pinnedTicks{0};
std::atomic<bool> pinned{false};

// Stands in for std::chrono::steady_clock::now(): same arguments, same result type.
Clock::time_point pinnedNow() noexcept
{
  return Clock::time_point(Clock::duration(pinnedTicks.load()));
}

// The name the add-on library imports std::chrono::steady_clock::now() by (libstdc++'s ABI).
constexpr const char* steadyNowSymbol = "_ZNSt6chrono3_V212steady_clock3nowEv";

ImportRedirect claim(void* library)
{
  if (pinned.exchange(true))
    throw std::runtime_error("the add-on's clock is pinned already");
  try
  {
    return ImportRedirect(library, steadyNowSymbol, reinterpret_cast<void*>(&pinnedNow));
  }
  catch (...)
  {
    pinned = false;
    throw;
  }
}
} // namespace

PinnedClock::PinnedClock(void* library, Clock::time_point start) : redirect(claim(library))
{
  set(start);
}

PinnedClock::~PinnedClock()
{
  pinned = false;
}

void PinnedClock::set(Clock::time_point time)
{
  pinnedTicks = time.time_since_epoch().count();
}

void PinnedClock::advance(Clock::duration step)
{
  pinnedTicks += step.count();
}

Clock::time_point PinnedClock::now() const
{
  return pinnedNow();
}

} // namespace host
