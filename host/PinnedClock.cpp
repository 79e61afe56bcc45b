#include "PinnedClock.h"

#include <atomic>
#include <ratio>
#include <stdexcept>
#include <type_traits>

#ifdef _WIN32
#include <windows.h>
#endif

namespace host
{
namespace
{
using Clock = PinnedClock::Clock;

// Read by the add-on's threads (rendering and audio), written by the host's.
std::atomic<Clock::rep> pinnedTicks{0};
std::atomic<bool> pinned{false};

struct ClockImport
{
  const char* symbol;
  void* replacement;
};

#ifdef _WIN32
// The DLL links its C++ runtime statically, so its steady clock is no import of its own: it reads
// the performance counter (QueryPerformanceCounter) and turns counts into time by the counter's
// frequency (QueryPerformanceFrequency), both imported from KERNEL32. At one count a nanosecond
// the counts are the pinned clock's ticks, exactly.
static_assert(std::is_same_v<Clock::period, std::nano>, "the pinned counter counts nanoseconds");

BOOL WINAPI pinnedCounter(LARGE_INTEGER* count)
{
  count->QuadPart = pinnedTicks.load();
  return TRUE;
}

BOOL WINAPI nanosecondFrequency(LARGE_INTEGER* frequency)
{
  frequency->QuadPart = 1000000000;
  return TRUE;
}

const ClockImport clockImports[] = {
  {"QueryPerformanceCounter", reinterpret_cast<void*>(&pinnedCounter)},
  {"QueryPerformanceFrequency", reinterpret_cast<void*>(&nanosecondFrequency)},
};
#else
// Stands in for std::chrono::steady_clock::now(): same arguments, same result type.
Clock::time_point pinnedNow() noexcept
{
  return Clock::time_point(Clock::duration(pinnedTicks.load()));
}

// The library imports std::chrono::steady_clock::now() from the shared C++ library, by this name
// (libstdc++'s ABI).
const ClockImport clockImports[] = {
  {"_ZNSt6chrono3_V212steady_clock3nowEv", reinterpret_cast<void*>(&pinnedNow)},
};
#endif

std::vector<std::unique_ptr<ImportRedirect>> claim(void* library)
{
  if (pinned.exchange(true))
    throw std::runtime_error("the add-on's clock is pinned already");
  try
  {
    std::vector<std::unique_ptr<ImportRedirect>> redirects;
    for (const ClockImport& import : clockImports)
      redirects.push_back(std::make_unique<ImportRedirect>(library, import.symbol, import.replacement));
    return redirects;
  }
  catch (...)
  {
    pinned = false;
    throw;
  }
}
} // namespace

PinnedClock::PinnedClock(void* library, Clock::time_point start) : redirects(claim(library))
{
  set(start);
}

PinnedClock::~PinnedClock()
{
  redirects.clear();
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
  return Clock::time_point(Clock::duration(pinnedTicks.load()));
}

} // namespace host
