// The Kodi releases the host plays, each with what it offers a binary add-on: per API its current
// version and the oldest it still accepts (in Kodi, the version and the backwards-compatibility
// abi of the API's own addon.xml). Only the APIs this add-on imports are listed; the host refuses
// to judge any other.
#pragma once

#include <string>
#include <vector>

namespace host
{

struct KodiApi
{
  std::string id;       // as addon.xml imports it
  int type;             // as ADDON_GetTypeVersion is asked for it
  std::string typeName; // as Kodi's log names the type
  std::string version;
  std::string minimum;
};

struct KodiRelease
{
  std::string name; // "Kodi 21.2"
  int major;
  std::vector<KodiApi> apis;

  const KodiApi* api(const std::string& id) const;
  const KodiApi* api(int type) const;
  // The generation of the visualization API, the major of its version.
  int visualizationGeneration() const;
};

// Kodi 20.1, 21.2 and 22, oldest first.
const std::vector<KodiRelease>& kodiReleases();
// The release of that name; throws std::out_of_range when the host does not know it.
const KodiRelease& kodiRelease(const std::string& name);

} // namespace host
