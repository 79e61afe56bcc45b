// orvane-smoke <package folder> [--expect-compile-failure]
//
// Loads the add-on from its package folder as Kodi does on Windows and checks, step by step,
// what Kodi would observe. Exits non-zero when any check fails.
//
// --expect-compile-failure: the shader compiler at hand cannot build the shading programs
// (Wine's own D3DCOMPILER_47), so Init must stop exactly at compilation, logging the failure
// and the compiler's text. Without it, Init must succeed and a frame must be drawn.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <objbase.h>

#include "Checks.h"
#include "KodiAcceptance.h"
#include "KodiHost.h"
#include "RenderTarget.h"
#include "render/ImageFile.h"

namespace
{
const std::vector<std::string> expectedPresets = {"Pastelllinien", "Resonance", "Liquid Emblem", "Klangarchiv",
                                                  "Lichtgewebe",   "Eclipse",   "Gravity"};
constexpr int targetWidth = 320;
constexpr int targetHeight = 180;

std::string lastLogText(const host::KodiHost& kodi)
{
  return kodi.log.empty() ? std::string() : kodi.log.back().text;
}

void entryPointsAndPresets(const std::string& addonDir, smoke::Checks& checks)
{
  host::KodiHost kodi(addonDir);
  checks.note("loaded " + kodi.libraryPath());

  // Kodi's API check at load: the releases of this build's generation take the library, the others refuse it.
  const host::ApiReport report = host::reportOf(kodi.addonLibrary());
  const std::string addonName = host::readManifest(addonDir).name;
  for (const host::KodiRelease& release : host::kodiReleases())
  {
    const auto refusal = host::loadRefusal(release, addonName, report);
    checks.expect(!refusal == (release.visualizationGeneration() == ORVANE_KIT_GENERATION),
                  release.name + (refusal ? " refuses to load it: " + refusal->line() : " loads it"));
  }

  if (!checks.expect(kodi.create(host::InstanceProperties{}) == ADDON_STATUS_OK, "ADDON_Create returns OK"))
    return;
  checks.expect(kodi.presets() == expectedPresets, "seven presets in order, Pastelllinien to Gravity");
  checks.expect(kodi.activePreset() == 0, "preset 0 is active after creation");

  checks.expect(kodi.loadPreset(2) && kodi.activePreset() == 2, "LoadPreset(2) selects preset 2");
  checks.expect(kodi.settings["preset"] == 2, "LoadPreset(2) persists the setting");
  checks.expect(!kodi.log.empty() && kodi.log.back().level == ADDON_LOG_INFO &&
                    lastLogText(kodi) == "Orvane-Visuals: preset 2 (Liquid Emblem)",
                "LoadPreset(2) logs \"" + lastLogText(kodi) + "\"");

  const size_t logLines = kodi.log.size();
  checks.expect(!kodi.loadPreset(7) && !kodi.loadPreset(-1) && kodi.activePreset() == 2 && kodi.log.size() == logLines,
                "LoadPreset(7) and LoadPreset(-1) are refused and change nothing");

  checks.expect(kodi.loadPreset(6) && kodi.nextPreset() && kodi.activePreset() == 0, "NextPreset steps from 6 to 0");
  checks.expect(kodi.prevPreset() && kodi.activePreset() == 6 && kodi.settings["preset"] == 6,
                "PrevPreset steps from 0 to 6 and persists it");
  checks.expect(kodi.randomPreset() && kodi.activePreset() != 6, "RandomPreset picks another preset");

  checks.expect(kodi.changeSetting("preset", 4) == ADDON_STATUS_OK && kodi.activePreset() == 4,
                "setting change \"preset\" = 4 selects preset 4");
  checks.expect(kodi.changeSetting("preset", 12) == ADDON_STATUS_UNKNOWN && kodi.activePreset() == 4,
                "setting change \"preset\" = 12 is refused");

  // Without a device Init must fail quietly, and frames must do nothing.
  const size_t beforeStart = kodi.log.size();
  checks.expect(!kodi.start(2, 44100, 32), "start without a device context fails");
  kodi.render();
  kodi.stop();
  checks.expect(kodi.log.size() == beforeStart, "nothing is logged for a missing device context");
  kodi.destroy();
}

bool readPngSize(const std::string& path, unsigned& width, unsigned& height)
{
  std::ifstream in(path, std::ios::binary);
  unsigned char header[24] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header) || std::memcmp(header + 12, "IHDR", 4) != 0)
    return false;
  const auto bigEndian = [&](int at) {
    return (unsigned{header[at]} << 24) | (unsigned{header[at + 1]} << 16) | (unsigned{header[at + 2]} << 8) |
           unsigned{header[at + 3]};
  };
  width = bigEndian(16);
  height = bigEndian(20);
  return true;
}

void emblemDecodes(const std::string& addonDir, smoke::Checks& checks)
{
  const std::string icon = addonDir + "/resources/icon.png";
  unsigned fileWidth = 0;
  unsigned fileHeight = 0;
  if (!checks.expect(readPngSize(icon, fileWidth, fileHeight), "resources/icon.png is a PNG file"))
    return;

  const bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  const render::DecodedImage image = render::decodeImageFile(icon);
  if (comStarted)
    CoUninitialize();
  const std::string failure =
      image.decoded() ? std::string() : std::string(" (failed at ") + render::stepName(image.failedStep) + ")";
  if (!checks.expect(image.decoded(), "the add-on's decoder reads resources/icon.png through WIC" + failure))
    return;
  checks.expect(image.width == fileWidth && image.height == fileHeight,
                "decoded size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                    " matches the file header");
  size_t opaque = 0;
  for (size_t i = 3; i < image.rgba.size(); i += 4)
    opaque += image.rgba[i] != 0;
  checks.expect(opaque > 0, std::to_string(opaque) + " pixels of the icon are not fully transparent");
}

void printLog(const host::KodiHost& kodi, size_t from, smoke::Checks& checks)
{
  for (size_t i = from; i < kodi.log.size(); ++i)
    checks.note("log[" + std::to_string(kodi.log[i].level) + "] " + kodi.log[i].text);
}

void initOnDirect3D(const std::string& addonDir, bool expectCompileFailure, smoke::Checks& checks)
{
  host::RenderTarget target(targetWidth, targetHeight);
  checks.expect(true, "Direct3D 11 device and render target created");

  host::KodiHost kodi(addonDir);
  host::InstanceProperties properties;
  properties.device = target.context();
  properties.width = targetWidth;
  properties.height = targetHeight;
  if (!checks.expect(kodi.create(properties) == ADDON_STATUS_OK, "ADDON_Create with the device context"))
    return;

  target.bind();
  target.clear(0.0f, 0.0f, 0.0f, 1.0f);
  const bool started = kodi.start(2, 44100, 32);
  printLog(kodi, 0, checks);

  if (expectCompileFailure)
  {
    checks.expect(!started, "Init fails");
    const std::regex failureLine("Orvane-Visuals: shader compilation failed \\([0-9a-f]+\\)");
    checks.expect(kodi.log.size() == 2, "Init logs exactly two lines");
    checks.expect(kodi.log.size() >= 1 && kodi.log[0].level == ADDON_LOG_ERROR &&
                      std::regex_match(kodi.log[0].text, failureLine),
                  "first line: the compilation failure with its result code");
    checks.expect(kodi.log.size() >= 2 && kodi.log[1].level == ADDON_LOG_ERROR && !kodi.log[1].text.empty(),
                  "second line: the compiler's message");
    // The compiler's text comes in a blob that need not be zero-terminated; bytes after the
    // message's last line break mean the log read past the end of it.
    const std::string message = kodi.log.size() >= 2 ? kodi.log[1].text : std::string();
    const size_t lastBreak = message.find_last_of('\n');
    checks.expect(lastBreak == std::string::npos || lastBreak + 1 == message.size(),
                  "the compiler's message is logged without bytes from past its end");
    // After a failed Init frames must still be safe to ask for.
    kodi.render();
    kodi.render();
    checks.expect(true, "frames after the failed Init return safely");
  }
  else
  {
    const std::string initialized = "Orvane-Visuals: native Direct3D renderer initialized at " +
                                    std::to_string(targetWidth) + "x" + std::to_string(targetHeight);
    checks.expect(started, "Init succeeds");
    checks.expect(!kodi.log.empty() && kodi.log.back().text == initialized, "Init logs \"" + initialized + "\"");
    if (started)
    {
      kodi.loadPreset(1);
      for (int frame = 0; frame < 3; ++frame)
        kodi.render();
      const host::Image image = target.read();
      bool drawn = false;
      for (size_t i = 0; i < image.rgba.size() && !drawn; i += 4)
        drawn = image.rgba[i] != 0 || image.rgba[i + 1] != 0 || image.rgba[i + 2] != 0;
      checks.expect(drawn, "a frame of preset 1 was drawn into the render target");
    }
  }
  kodi.stop();
  kodi.destroy();
  checks.expect(true, "stop and destroy return");
}
} // namespace

int main(int argc, char** argv)
{
  if (argc < 2 || (argc == 3 && std::strcmp(argv[2], "--expect-compile-failure") != 0) || argc > 3)
  {
    std::fprintf(stderr, "usage: orvane-smoke <package folder> [--expect-compile-failure]\n");
    return 2;
  }
  const std::string addonDir = argv[1];
  const bool expectCompileFailure = argc == 3;

  smoke::Checks checks;
  try
  {
    std::printf("== entry points and presets\n");
    entryPointsAndPresets(addonDir, checks);
    std::printf("== emblem through WIC\n");
    emblemDecodes(addonDir, checks);
    std::printf("== Init on a Direct3D 11 device\n");
    initOnDirect3D(addonDir, expectCompileFailure, checks);
  }
  catch (const std::exception& error)
  {
    checks.expect(false, std::string("no exception (") + error.what() + ")");
  }

  std::printf("== %s\n", checks.failures() == 0 ? "all checks passed" : "SOME CHECKS FAILED");
  return checks.failures() == 0 ? 0 : 1;
}
