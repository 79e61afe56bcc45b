/*
 * Holds a fixed table of Kodi releases with the API versions each offers, and searches it. The
 * table is built on the first call of kodiReleases and never changes, so references to its entries
 * hold until the program ends. An unknown release name throws, while an API that a release does
 * not list gives null.
 */
#include "KodiReleases.h"

#include <stdexcept>

#include <kodi/versions.h>

namespace host
{
namespace
{
KodiApi mainApi(const char* version, const char* minimum)
{
  return {"kodi.binary.global.main", ADDON_GLOBAL_MAIN, "Addon", version, minimum};
}

KodiApi visualizationApi(const char* version, const char* minimum)
{
  return {"kodi.binary.instance.visualization", ADDON_INSTANCE_VISUALIZATION, "Visualization", version, minimum};
}
} // namespace

const std::vector<KodiRelease>& kodiReleases()
{
  // Debian 12's and Debian 13's Kodi, and Kodi's master branch after the visualization API's
  // generation 5 (Kodi 22).
  static const std::vector<KodiRelease> releases = {
    {"Kodi 20.1", 20, {mainApi("2.0.2", "2.0.0"), visualizationApi("4.0.0", "4.0.0")}},
    {"Kodi 21.2", 21, {mainApi("2.0.2", "2.0.0"), visualizationApi("4.0.0", "4.0.0")}},
    {"Kodi 22", 22, {mainApi("2.0.4", "2.0.3"), visualizationApi("5.0.0", "5.0.0")}},
  };
  return releases;
}

const KodiRelease& kodiRelease(const std::string& name)
{
  for (const KodiRelease& release : kodiReleases())
    if (release.name == name)
      return release;
  throw std::out_of_range("the host knows no " + name);
}

// The result points into this release's own list, so it must not outlive the release.
const KodiApi* KodiRelease::api(const std::string& id) const
{
  for (const KodiApi& offered : apis)
    if (offered.id == id)
      return &offered;
  return nullptr;
}

const KodiApi* KodiRelease::api(int type) const
{
  for (const KodiApi& offered : apis)
    if (offered.type == type)
      return &offered;
  return nullptr;
}

int KodiRelease::visualizationGeneration() const
{
  // std::stoi stops at the first dot, so "5.0.0" gives 5. The release must list the visualization
  // API, as each table entry does.
  return std::stoi(api(ADDON_INSTANCE_VISUALIZATION)->version);
}

} // namespace host
