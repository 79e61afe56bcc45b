/*
 * Finds an add-on's shared library through its manifest, loads it and looks up its exports. The
 * file name is resolved first, since loading and error messages use it. Addresses handed out are
 * valid only while the object keeps the library loaded.
 */
#include "AddonLibrary.h"

#include "AddonManifest.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host
{
namespace
{
std::string libraryFile(const std::string& addonDir)
{
  const AddonManifest manifest = readManifest(addonDir);
  const auto library = manifest.libraries.find(AddonLibrary::manifestAttribute);
  if (library == manifest.libraries.end() || library->second.empty())
    throw std::runtime_error(addonDir + "/addon.xml names no " + AddonLibrary::manifestAttribute);
  return addonDir + "/" + library->second;
}
} // namespace

// A throw here skips the destructor, so the destructor only ever sees a loaded handle.
AddonLibrary::AddonLibrary(const std::string& addonDir) : file(libraryFile(addonDir))
{
#ifdef _WIN32
  handle = LoadLibraryA(file.c_str());
  if (!handle)
    throw std::runtime_error("cannot load " + file);
#else
  // RTLD_NOW makes unresolved symbols fail here, not at a later call.
  handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    throw std::runtime_error(std::string("cannot load ") + file + ": " + dlerror());
#endif
}

AddonLibrary::~AddonLibrary()
{
#ifdef _WIN32
  FreeLibrary(static_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

void* AddonLibrary::symbol(const char* name) const
{
  void* found = findSymbol(name);
  if (!found)
    throw std::runtime_error(file + " does not export " + name);
  return found;
}

// Returns null for a missing export, for callers that treat it as optional; symbol throws instead.
void* AddonLibrary::findSymbol(const char* name) const
{
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
  return dlsym(handle, name);
#endif
}

} // namespace host
