// Preloaded into Kodi by the Kodi checks: appends the moment each buffer swap returns (nanoseconds
// on CLOCK_MONOTONIC, the clock of Python's time.monotonic_ns, as 64-bit integers) to the file named
// by ORVANE_SWAP_TIMES, so that frame times can be read from outside without touching Kodi's drawing.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace
{
int output()
{
  static const int file = []
  {
    const char* path = std::getenv("ORVANE_SWAP_TIMES");
    return path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }();
  return file;
}

void recordSwap()
{
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::int64_t nanoseconds = std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
  if (output() >= 0 && write(output(), &nanoseconds, sizeof nanoseconds) != sizeof nanoseconds)
    return; // a lost timestamp shows as a long frame; nothing else to do from inside a swap
}

template <typename Function>
Function following(const char* name)
{
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(void* display, unsigned long drawable)
{
  static const auto swap = following<void (*)(void*, unsigned long)>("glXSwapBuffers");
  swap(display, drawable);
  recordSwap();
}

extern "C" __attribute__((visibility("default"))) unsigned eglSwapBuffers(void* display, void* surface)
{
  static const auto swap = following<unsigned (*)(void*, void*)>("eglSwapBuffers");
  const unsigned swapped = swap(display, surface);
  recordSwap();
  return swapped;
}
