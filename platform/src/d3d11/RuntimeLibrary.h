// System libraries opened at run time by their sonames, so that the layer names none of the GL
// libraries as a dependency and a Kodi machine needs none beyond what Kodi's renderer uses.
#pragma once

#include <string>

namespace d3dgl
{

enum class Opening
{
  load,          // loaded if the process has not yet (a headless device's EGL)
  alreadyLoaded, // only if the process has it (a host's context can come from no other)
};

// One reference to a library, given back when this ends unless kept.
class RuntimeLibrary
{
public:
  // Opens it; when that fails the object is empty and `why` says why.
  RuntimeLibrary(const char* soname, Opening opening, std::string& why);
  ~RuntimeLibrary();
  RuntimeLibrary(const RuntimeLibrary&) = delete;
  RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

  explicit operator bool() const { return handle != nullptr; }
  // The address of `name` in the library, or null.
  void* symbol(const char* name) const;
  // Leaves the reference held for the rest of the process: what was taken from the library stays
  // in use as long, as the layer itself stays loaded.
  void keep() { handle = nullptr; }

private:
  void* handle = nullptr;
};

} // namespace d3dgl
