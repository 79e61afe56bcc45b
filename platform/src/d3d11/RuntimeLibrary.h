// System libraries opened at run time by their sonames, so that the layer names none of the GL
// libraries as a dependency and a Kodi machine needs none beyond what Kodi's renderer uses.
#pragma once

#include <string>

namespace standin
{

enum class Opening
{
  load,          // loaded if the process has not yet (a headless device's EGL)
  alreadyLoaded, // only if the process has it (a host's context can come from no other)
};

// The library's handle, or null with `why` saying why not. A caller that keeps what it took from
// the library keeps the handle too, for the rest of the process, as the layer stays loaded itself.
void* openRuntimeLibrary(const char* soname, Opening opening, std::string& why);
// Gives back a handle that nothing was taken from.
void closeRuntimeLibrary(void* library);

// The address of `name` in `library`, or null.
void* runtimeSymbol(void* library, const char* name);

} // namespace standin
