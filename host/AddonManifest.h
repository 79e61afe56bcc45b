// What Kodi reads from a package's addon.xml to install and load it: the add-on's id, name and
// version, the library for each platform, and the imports with their version ranges.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace host
{

struct AddonImport
{
  std::string addon;
  std::string minversion; // empty when the attribute is missing, as Kodi reads it
  std::string version;
};

struct AddonManifest
{
  std::string id;
  std::string name;
  std::string version;
  std::map<std::string, std::string> libraries; // "library_linux" -> file name
  std::vector<AddonImport> imports;
};

// Reads the package folder's addon.xml. Throws std::runtime_error naming the file when it cannot
// be read or has no <addon> element.
AddonManifest readManifest(const std::string& addonDir);
// The same from the text of an addon.xml; `where` names it in errors.
AddonManifest parseManifest(const std::string& text, const std::string& where);

} // namespace host
