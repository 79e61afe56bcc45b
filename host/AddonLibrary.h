// The add-on's shared library, found through the package's addon.xml and loaded as Kodi loads it.
#pragma once

#include <stdexcept>
#include <string>

namespace host
{

class AddonLibrary
{
public:
  // The attribute of addon.xml's extension that names the library for this system.
#ifdef _WIN32
  static constexpr const char* manifestAttribute = "library_windx";
#else
  static constexpr const char* manifestAttribute = "library_linux";
#endif

  // Reads `library_<platform>` from addonDir/addon.xml and loads that file. Throws
  // std::runtime_error with a readable message when either fails.
  explicit AddonLibrary(const std::string& addonDir);
  ~AddonLibrary();
  AddonLibrary(const AddonLibrary&) = delete;
  AddonLibrary& operator=(const AddonLibrary&) = delete;

  // The exported function of that name; throws when it is missing.
  void* symbol(const char* name) const;
  // The same, or null when it is missing.
  void* findSymbol(const char* name) const;
  const std::string& path() const
  {
    return file;
  }
  // What dlopen or LoadLibrary answered.
  void* nativeHandle() const
  {
    return handle;
  }

private:
  std::string file;
  void* handle = nullptr;
};

} // namespace host
