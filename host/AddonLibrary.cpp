#include "AddonLibrary.h"

#include <fstream>
#include <regex>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host
{
namespace
{
#ifdef _WIN32
constexpr const char* libraryAttribute = "library_windx";
#else
constexpr const char* libraryAttribute = "library_linux";
#endif

std::string libraryFile(const std::string& addonDir)
{
  const std::string manifest = addonDir + "/addon.xml";
  std::ifstream in(manifest);
  if (!in)
    throw std::runtime_error("cannot read " + manifest);
  std::stringstream text;
  text << in.rdbuf();
  const std::regex attribute(std::string(libraryAttribute) + "\\s*=\\s*\"([^\"]+)\"");
  std::smatch match;
  const std::string content = text.str();
  if (!std::regex_search(content, match, attribute))
    throw std::runtime_error(manifest + " names no " + libraryAttribute);
  return addonDir + "/" + match[1].str();
}
} // namespace

AddonLibrary::AddonLibrary(const std::string& addonDir) : file(libraryFile(addonDir))
{
#ifdef _WIN32
  handle = LoadLibraryA(file.c_str());
  if (!handle)
    throw std::runtime_error("cannot load " + file);
#else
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
#ifdef _WIN32
  void* found = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
  void* found = dlsym(handle, name);
#endif
  if (!found)
    throw std::runtime_error(file + " does not export " + name);
  return found;
}

} // namespace host
