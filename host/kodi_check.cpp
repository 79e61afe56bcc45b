// orvane-kodi-check <package folder> [--for kodi<first>[-<last>]]
//
// Says, for each Kodi release of the host's table, whether it would install the package (the
// installer's check of its imports) and load its library (the API check at load), and if not, why,
// in Kodi's words. The library is loaded only when the package has one for this system; a Windows
// package gets the installer's check alone.
//
// --for names the Kodi releases the package is for, as its zip's name does (kodi20-21, kodi22):
// the check then passes only when exactly the releases of those major versions accept it. Without
// it, the check passes when any release does.
//
// Exit status: 0 when the check passes, 1 when it does not, 2 on wrong use or an unreadable package.
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "AddonLibrary.h"
#include "AddonManifest.h"
#include "KodiAcceptance.h"
#include "KodiReleases.h"

namespace
{
struct MajorRange
{
  int first;
  int last;
  bool contains(int major) const { return first <= major && major <= last; }
};

std::optional<MajorRange> parseFor(const std::string& label)
{
  static const std::regex form("kodi([0-9]+)(?:-([0-9]+))?");
  std::smatch match;
  if (!std::regex_match(label, match, form))
    return std::nullopt;
  const int first = std::stoi(match[1]);
  const int last = match[2].matched ? std::stoi(match[2]) : first;
  if (last < first)
    return std::nullopt;
  return MajorRange{first, last};
}

int run(const std::string& folder, const std::optional<MajorRange>& named, const std::string& label)
{
  const host::AddonManifest manifest = host::readManifest(folder);
  // Loaded once for all releases: only its answers to the version calls are read.
  std::unique_ptr<host::AddonLibrary> library;
  if (manifest.libraries.count(host::AddonLibrary::manifestAttribute))
    library = std::make_unique<host::AddonLibrary>(folder);

  std::printf("%s %s in %s\n", manifest.id.c_str(), manifest.version.c_str(), folder.c_str());
  bool anyAccepts = false;
  bool asNamed = true;
  for (const host::KodiRelease& kodi : host::kodiReleases())
  {
    std::optional<host::Refusal> refusal = host::installRefusal(kodi, manifest);
    std::string verdict = "installs it";
    if (refusal)
      verdict = "refuses to install it: " + refusal->line();
    else if (library && (refusal = host::loadRefusal(kodi, manifest.name, host::reportOf(*library))))
      verdict = "installs it and refuses to load it: " + refusal->line();
    else
      verdict += library ? " and loads it" : " (its library is not for this system and is not loaded)";

    const bool accepts = !refusal;
    anyAccepts = anyAccepts || accepts;
    const bool expected = named && named->contains(kodi.major);
    const bool mismatch = named && accepts != expected;
    asNamed = asNamed && !mismatch;
    std::printf("  %s%s: %s\n", mismatch ? "FAILED: " : "", kodi.name.c_str(), verdict.c_str());
  }
  if (named && !asNamed)
    std::printf("FAILED: the package is named for %s, but the Kodi releases that accept it are others\n",
                label.c_str());
  if (!named && !anyAccepts)
    std::printf("FAILED: no Kodi release of the table accepts the package\n");
  return (named ? asNamed : anyAccepts) ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
  std::string folder;
  std::string label;
  bool wrongUse = false;
  for (int i = 1; i < argc; ++i)
  {
    const std::string argument = argv[i];
    if (argument == "--for" && i + 1 < argc)
      label = argv[++i];
    else if (folder.empty() && argument.rfind('-', 0) != 0)
      folder = argument;
    else
      wrongUse = true;
  }
  const std::optional<MajorRange> named = label.empty() ? std::nullopt : parseFor(label);
  if (wrongUse || folder.empty() || (!label.empty() && !named))
  {
    std::fprintf(stderr, "usage: orvane-kodi-check <package folder> [--for kodi<first>[-<last>]]\n");
    return 2;
  }
  try
  {
    return run(folder, named, label);
  }
  catch (const std::exception& error)
  {
    std::fprintf(stderr, "orvane-kodi-check: %s\n", error.what());
    return 2;
  }
}
