#include "d3d11/RuntimeLibrary.h"

#include <dlfcn.h>

#include "ComObject.h"

namespace standin
{

void* openRuntimeLibrary(const char* soname, Opening opening, std::string& why)
{
  // A test may take a library away ("libEGL.so.1").
  if (shouldFail(soname))
  {
    why = std::string(soname) + " cannot be opened";
    return nullptr;
  }
  void* library = dlopen(soname, RTLD_LAZY | RTLD_LOCAL | (opening == Opening::alreadyLoaded ? RTLD_NOLOAD : 0));
  if (!library)
  {
    const char* error = dlerror();
    if (opening == Opening::alreadyLoaded)
      why = std::string(soname) + " is not loaded in this process";
    else
      why = error ? error : std::string(soname) + " cannot be opened";
  }
  return library;
}

void closeRuntimeLibrary(void* library)
{
  if (library)
    dlclose(library);
}

void* runtimeSymbol(void* library, const char* name)
{
  return dlsym(library, name);
}

} // namespace standin
