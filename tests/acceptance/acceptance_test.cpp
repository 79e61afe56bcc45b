// Kodi's two checks of a binary add-on, played by the host: the installer's check of the package's
// imports and the API check when Kodi loads the library, for each Kodi release of the host's table.
// Our package must be accepted by the Kodi it is built for and refused, with Kodi's reason, by the
// others; packages Kodi would refuse are refused here too.
#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <kodi/versions.h>

#include "AddonLibrary.h"
#include "AddonManifest.h"
#include "KodiAcceptance.h"
#include "KodiReleases.h"

namespace
{
std::string logOf(const std::optional<host::Refusal>& refusal)
{
  return refusal ? refusal->kodiLog : std::string();
}

// What each of our packages meets in each Kodi. Written out rather than worked out from any kit,
// so that a package built with the wrong numbers fails here.
struct Expected
{
  int generation;
  const char* kodi;
  const char* install; // Kodi's log line when its installer refuses the package, "" when it installs it
  const char* load;    // the same for its API check at load
};
const Expected ourPackages[] = {
  {4, "Kodi 20.1", "", ""},
  {4, "Kodi 21.2", "", ""},
  {4, "Kodi 22",
   "CAddonInstallJob[visualization.orvane]: The dependency on kodi.binary.global.main version 2.0.2 could not be "
   "satisfied.",
   "Add-on 'Orvane Visuals' is using an incompatible API version for type 'Addon'. Kodi API min version = "
   "'2.0.4/2.0.3', add-on API version '2.0.0/2.0.2'"},
  {5, "Kodi 20.1",
   "CAddonInstallJob[visualization.orvane]: The dependency on kodi.binary.global.main version 2.0.4 could not be "
   "satisfied.",
   "Add-on 'Orvane Visuals' is using an incompatible API version for type 'Addon'. Kodi API min version = "
   "'2.0.2/2.0.0', add-on API version '2.0.3/2.0.4'"},
  {5, "Kodi 21.2",
   "CAddonInstallJob[visualization.orvane]: The dependency on kodi.binary.global.main version 2.0.4 could not be "
   "satisfied.",
   "Add-on 'Orvane Visuals' is using an incompatible API version for type 'Addon'. Kodi API min version = "
   "'2.0.2/2.0.0', add-on API version '2.0.3/2.0.4'"},
  {5, "Kodi 22", "", ""},
};

TEST(KodiAcceptance, OurPackageIsAcceptedByTheKodiItIsBuiltForOnly)
{
  const host::AddonManifest manifest = host::readManifest(ORVANE_ADDON_DIR);
  const host::AddonLibrary library(ORVANE_ADDON_DIR);
  int judged = 0;
  for (const Expected& expected : ourPackages)
  {
    if (expected.generation != ORVANE_KIT_GENERATION)
      continue;
    const host::KodiRelease& kodi = host::kodiRelease(expected.kodi);
    EXPECT_EQ(logOf(host::installRefusal(kodi, manifest)), expected.install) << kodi.name;
    EXPECT_EQ(logOf(host::loadRefusal(kodi, manifest.name, host::reportOf(library))), expected.load) << kodi.name;
    ++judged;
  }
  EXPECT_EQ(judged, static_cast<int>(host::kodiReleases().size())) << "a Kodi release of the table is not judged";
}

// Imports against Kodi 22 (kodi.binary.global.main 2.0.3 to 2.0.4, visualization 5.0.0).
TEST(KodiAcceptance, InstallerRefusesImportsKodiRefuses)
{
  const std::string main22 = R"(<import addon="kodi.binary.global.main" minversion="2.0.3" version="2.0.4"/>)";
  const std::string visualization22 =
    R"(<import addon="kodi.binary.instance.visualization" minversion="5.0.0" version="5.0.0"/>)";
  struct Case
  {
    const char* what;
    std::string imports;
    std::string refusal; // the whole line, "" when Kodi installs the package
  };
  const Case cases[] = {
    {"Kodi 22's own numbers", main22 + visualization22, ""},
    {"an older minimum, a version within",
     R"(<import addon="kodi.binary.global.main" minversion="2.0.0" version="2.0.4"/>)" + visualization22, ""},
    {"other add-ons are not judged", main22 + visualization22 + R"(<import addon="xbmc.python" version="3.0.1"/>)", ""},
    {"single quotes, any order, a comment",
     R"(<!-- <import addon="kodi.binary.global.main" version="1.0.0"/> -->
         <import version='2.0.4' addon='kodi.binary.global.main'/>)" +
       visualization22,
     ""},
    {"the visualization of generation 4",
     main22 + R"(<import addon="kodi.binary.instance.visualization" minversion="4.0.0" version="4.0.0"/>)",
     "CAddonInstallJob[visualization.orvane]: The dependency on kodi.binary.instance.visualization version 4.0.0 "
     "could not be satisfied. (Kodi 22 offers kodi.binary.instance.visualization 5.0.0 to 5.0.0; the import asks for "
     "4.0.0 to 4.0.0)"},
    {"a minimum above Kodi's version",
     R"(<import addon="kodi.binary.global.main" minversion="2.0.5" version="2.0.5"/>)" + visualization22,
     "CAddonInstallJob[visualization.orvane]: The dependency on kodi.binary.global.main version 2.0.5 could not be "
     "satisfied. (Kodi 22 offers kodi.binary.global.main 2.0.3 to 2.0.4; the import asks for 2.0.5 to 2.0.5)"},
    {"no versions at all", R"(<import addon="kodi.binary.global.main"/>)" + visualization22,
     "CAddonInstallJob[visualization.orvane]: The dependency on kodi.binary.global.main version 0.0.0 could not be "
     "satisfied. (Kodi 22 offers kodi.binary.global.main 2.0.3 to 2.0.4; the import asks for 0.0.0 to 0.0.0)"},
    {"the first import refused is named", R"(<import addon="kodi.binary.instance.visualization" version="4.0.0"/>
         <import addon="kodi.binary.global.main" version="2.0.2"/>)",
     "CAddonInstallJob[visualization.orvane]: The dependency on kodi.binary.instance.visualization version 4.0.0 "
     "could not be satisfied. (Kodi 22 offers kodi.binary.instance.visualization 5.0.0 to 5.0.0; the import asks for "
     "0.0.0 to 4.0.0)"},
    {"an API the host has no numbers for", main22 + R"(<import addon="kodi.binary.instance.pvr" version="9.0.0"/>)",
     "the host has no numbers of Kodi 22 for kodi.binary.instance.pvr (its table lists kodi.binary.global.main, "
     "kodi.binary.instance.visualization), so it cannot tell whether Kodi accepts it"},
  };
  const host::KodiRelease& kodi22 = host::kodiRelease("Kodi 22");
  for (const Case& c : cases)
  {
    const std::string addonXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<addon id="visualization.orvane" version="22.1.0" name="Orvane Visuals"><requires>)" +
                                 c.imports + "</requires></addon>";
    const std::optional<host::Refusal> refusal = host::installRefusal(kodi22, host::parseManifest(addonXml, c.what));
    EXPECT_EQ(refusal ? refusal->line() : "", c.refusal) << c.what;
  }
}

// The library's answers to the version calls against Kodi 22 at load.
TEST(KodiAcceptance, ApiCheckAtLoadRefusesWhatKodiRefuses)
{
  using Answers = std::map<int, host::ReportedApi>;
  const Answers kodi22 = {{ADDON_GLOBAL_MAIN, {"2.0.4", "2.0.3"}}, {ADDON_INSTANCE_VISUALIZATION, {"5.0.0", "5.0.0"}}};
  const auto with = [&](int type, host::ReportedApi answer)
  {
    Answers answers = kodi22;
    answers[type] = answer;
    return answers;
  };
  struct Case
  {
    const char* what;
    Answers answers;
    std::string refusal;
  };
  const Case cases[] = {
    {"Kodi 22's own numbers", kodi22, ""},
    {"a newer main API that still takes Kodi 22's", with(ADDON_GLOBAL_MAIN, {"2.0.9", "2.0.4"}), ""},
    {"generation 4's main API", with(ADDON_GLOBAL_MAIN, {"2.0.2", "2.0.0"}),
     "Add-on 'Orvane Visuals' is using an incompatible API version for type 'Addon'. Kodi API min version = "
     "'2.0.4/2.0.3', add-on API version '2.0.0/2.0.2' (Kodi 22 takes Addon API versions 2.0.3 to 2.0.4; the "
     "library reports 2.0.2, at least 2.0.0)"},
    {"a minimum above Kodi's version", with(ADDON_GLOBAL_MAIN, {"2.0.5", "2.0.5"}),
     "Add-on 'Orvane Visuals' is using an incompatible API version for type 'Addon'. Kodi API min version = "
     "'2.0.4/2.0.3', add-on API version '2.0.5/2.0.5' (Kodi 22 takes Addon API versions 2.0.3 to 2.0.4; the "
     "library reports 2.0.5, at least 2.0.5)"},
    // What a library built without the kit's visualization usage define answers.
    {"no visualization version", with(ADDON_INSTANCE_VISUALIZATION, {"0.0.0", "5.0.0"}),
     "Add-on 'Orvane Visuals' is using an incompatible API version for type 'Visualization'. Kodi API min version "
     "= '5.0.0/5.0.0', add-on API version '5.0.0/0.0.0' (Kodi 22 takes Visualization API versions 5.0.0 to 5.0.0; "
     "the library reports 0.0.0, at least 5.0.0)"},
    {"a global API the host has no numbers for", with(ADDON_GLOBAL_GUI, {"5.15.0", "5.15.0"}),
     "the host has no numbers of Kodi 22 for the global API of type 1 (its table lists kodi.binary.global.main, "
     "kodi.binary.instance.visualization), so it cannot tell whether Kodi accepts it"},
  };
  const host::KodiRelease& kodi = host::kodiRelease("Kodi 22");
  for (const Case& c : cases)
  {
    // An API the library does not use answers 0.0.0, with the kit's minimum all the same.
    const host::ApiReport report = [&c](int type)
    {
      const auto found = c.answers.find(type);
      return found != c.answers.end() ? found->second : host::ReportedApi{"0.0.0", "1.0.0"};
    };
    const std::optional<host::Refusal> refusal = host::loadRefusal(kodi, "Orvane Visuals", report);
    EXPECT_EQ(refusal ? refusal->line() : "", c.refusal) << c.what;
  }
}

} // namespace
