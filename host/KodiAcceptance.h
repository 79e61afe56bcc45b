// Kodi's two checks of a binary add-on, for one Kodi release: its installer's check of the
// package's imports, and the API check when it loads the library. A refusal carries the line Kodi
// logs for it and which numbers disagree.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AddonLibrary.h"
#include "AddonManifest.h"
#include "KodiReleases.h"

namespace host
{

struct Refusal
{
  std::string kodiLog; // Kodi's own log line; empty when the host cannot judge (an API its table lacks)
  std::string why;     // the numbers behind it
  // Both in one line, "<Kodi's line> (<why>)".
  std::string line() const { return kodiLog.empty() ? why : kodiLog + " (" + why + ")"; }
};

// The installer: an import of an API of Kodi's (kodi.binary.*) is met when its minversion is not
// above Kodi's version and its version not below Kodi's minimum. Kodi stops at the first import
// that is not met. Imports of other add-ons are not judged here.
std::optional<Refusal> installRefusal(const KodiRelease& kodi, const AddonManifest& manifest);

// What the library answers for a type: ADDON_GetTypeVersion, and ADDON_GetTypeMinVersion (the
// version again when the library does not export it, as Kodi takes it).
struct ReportedApi
{
  std::string version;
  std::string minimum;
};
using ApiReport = std::function<ReportedApi(int type)>;
ApiReport reportOf(const AddonLibrary& library);

// The API check at load: for the global APIs and then the visualization instance, Kodi's minimum
// must not be above the library's version and the library's minimum not above Kodi's version. A
// global API the library reports as 0.0.0 is one it does not use and passes. `addonName` is the
// name in addon.xml, which Kodi's line quotes.
std::optional<Refusal> loadRefusal(const KodiRelease& kodi, const std::string& addonName, const ApiReport& report);

} // namespace host
