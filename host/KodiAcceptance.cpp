/*
 * Judges an add-on against one Kodi release by comparing version ranges, without running Kodi.
 * installRefusal works on the manifest's imports alone, while loadRefusal asks an ApiReport, which
 * reportOf builds from a real library, for the numbers of each type. Both return the first refusal
 * they meet, or nothing when the add-on is accepted.
 */
#include "KodiAcceptance.h"

#include <kodi/versions.h>

#include "KodiVersion.h"

namespace host
{
namespace
{
const std::string kodiApiPrefix = "kodi.binary.";

std::string listedApis(const KodiRelease& kodi)
{
  std::string list;
  for (const KodiApi& api : kodi.apis)
    list += (list.empty() ? "" : ", ") + api.id;
  return list;
}

Refusal unknownApi(const KodiRelease& kodi, const std::string& api)
{
  // The empty first field marks that this is no line of Kodi's, so Refusal::line gives the reason
  // alone. An API without numbers thus counts as a refusal, not as a pass.
  return {"", "the host has no numbers of " + kodi.name + " for " + api + " (its table lists " + listedApis(kodi) +
                "), so it cannot tell whether Kodi accepts it"};
}

// Kodi's API check for one type; nothing when it passes.
std::optional<Refusal> checkType(const KodiRelease& kodi, const std::string& addonName, const KodiApi& api,
                                 const ReportedApi& reported)
{
  const KodiVersion addonVersion(reported.version);
  const KodiVersion addonMinimum(reported.minimum);
  // The two ranges must overlap. If Kodi takes 2.0.0 to 3.0.0, an add-on reporting 1.5.0 to 2.0.0
  // passes at their common end, and one reporting 3.1.0 to 4.0.0 fails the second test.
  if (KodiVersion(api.minimum) <= addonVersion && addonMinimum <= KodiVersion(api.version))
    return std::nullopt;
  return Refusal{"Add-on '" + addonName + "' is using an incompatible API version for type '" + api.typeName +
                   "'. Kodi API min version = '" + api.version + "/" + KodiVersion(api.minimum).text() +
                   "', add-on API version '" + addonMinimum.text() + "/" + addonVersion.text() + "'",
                 kodi.name + " takes " + api.typeName + " API versions " + api.minimum + " to " + api.version +
                   "; the library reports " + addonVersion.text() + ", at least " + addonMinimum.text()};
}
} // namespace

std::optional<Refusal> installRefusal(const KodiRelease& kodi, const AddonManifest& manifest)
{
  for (const AddonImport& import : manifest.imports)
  {
    if (import.addon.rfind(kodiApiPrefix, 0) != 0)
      continue;
    const KodiApi* api = kodi.api(import.addon);
    if (!api)
      return unknownApi(kodi, import.addon);
    const KodiVersion minversion(import.minversion);
    const KodiVersion version(import.version);
    // Again an overlap: with 2.0.0 to 3.0.0 on offer, an import from 2.5.0 to 3.1.0 is met, since
    // 2.5.0 is not above 3.0.0 and 3.1.0 is not below 2.0.0.
    if (minversion <= KodiVersion(api->version) && version >= KodiVersion(api->minimum))
      continue;
    return Refusal{"CAddonInstallJob[" + manifest.id + "]: The dependency on " + import.addon + " version " +
                     version.text() + " could not be satisfied.",
                   kodi.name + " offers " + import.addon + " " + api->minimum + " to " + api->version +
                     "; the import asks for " + minversion.text() + " to " + version.text()};
  }
  return std::nullopt;
}

ApiReport reportOf(const AddonLibrary& library)
{
  using VersionFunction = const char* (*)(int);
  // The first lookup throws when the export is missing, the second gives null. The returned
  // function keeps both pointers, so the library must stay loaded as long as the report is used.
  const auto version = reinterpret_cast<VersionFunction>(library.symbol("ADDON_GetTypeVersion"));
  const auto minimum = reinterpret_cast<VersionFunction>(library.findSymbol("ADDON_GetTypeMinVersion"));
  return [version, minimum](int type)
  {
    const char* current = version(type);
    const char* oldest = minimum ? minimum(type) : current;
    return ReportedApi{current ? current : "", oldest ? oldest : ""};
  };
}

std::optional<Refusal> loadRefusal(const KodiRelease& kodi, const std::string& addonName, const ApiReport& report)
{
  for (int type = ADDON_GLOBAL_MAIN; type <= ADDON_GLOBAL_MAX; ++type)
  {
    const ReportedApi reported = report(type);
    // Tested before the table lookup, so an unused API is no refusal even when the release's table
    // lacks it.
    if (KodiVersion(reported.version).empty())
      continue;
    const KodiApi* api = kodi.api(type);
    if (!api)
      return unknownApi(kodi, "the global API of type " + std::to_string(type));
    if (auto refusal = checkType(kodi, addonName, *api, reported))
      return refusal;
  }
  // The instance type gets no such exemption: an empty version goes through checkType like any
  // other. The release must list this API.
  const KodiApi* visualization = kodi.api(ADDON_INSTANCE_VISUALIZATION);
  return checkType(kodi, addonName, *visualization, report(ADDON_INSTANCE_VISUALIZATION));
}

} // namespace host
