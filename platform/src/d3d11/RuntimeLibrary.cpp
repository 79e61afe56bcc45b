/*
 * Opens a library by soname with dlopen and holds the handle for symbol lookups until the
 * destructor closes it or keep() lets it go.
 */
#include "d3d11/RuntimeLibrary.h"

#include <dlfcn.h>

#include "TestHooks.h"

namespace d3dgl
{

RuntimeLibrary::RuntimeLibrary(const char* soname, Opening opening, std::string& why)
{
  // An injected fault (d3dgl::failCall with a soname) takes the library away.
  if (shouldFail(soname))
  {
    why = std::string(soname) + " cannot be opened";
    return;
  }
  // RTLD_NOLOAD yields a handle only for a library already resident, yet still adds a reference
  // for dlclose to drop.
  handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL | (opening == Opening::alreadyLoaded ? RTLD_NOLOAD : 0));
  if (handle)
    return;
  const char* error = dlerror();
  if (opening == Opening::alreadyLoaded)
    why = std::string(soname) + " is not loaded in this process";
  else
    why = error ? error : std::string(soname) + " cannot be opened";
}

RuntimeLibrary::~RuntimeLibrary()
{
  if (handle)
    dlclose(handle);
}

void* RuntimeLibrary::symbol(const char* name) const
{
  return dlsym(handle, name);
}

} // namespace d3dgl
