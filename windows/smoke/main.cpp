// orvane-smoke <package folder> [--compare-pictures <folder>]
//
// Loads the add-on from its package folder as Kodi does on Windows and checks, step by step,
// what Kodi would observe, up to an Init that compiles the shading programs and a frame drawn.
// Exits non-zero when any check fails.
//
// --compare-pictures: draws the comparison pictures (host/ComparisonPictures.h) and compares
// each with <folder>/<name>.png, the same picture drawn by the Linux build.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include <objbase.h>

#include "Checks.h"
#include "ComparisonPictures.h"
#include "KodiAcceptance.h"
#include "KodiHost.h"
#include "RenderTarget.h"
#include "render/ImageFile.h"

namespace
{
// The position is the preset's index, which the checks below use as plain numbers: 2 must be
// "Liquid Emblem" and 6 the last. A change to this list means changing those numbers and texts as
// well.
const std::vector<std::string> expectedPresets = {"Pastelllinien", "Resonance", "Liquid Emblem", "Klangarchiv",
                                                  "Lichtgewebe",   "Eclipse",   "Gravity"};
constexpr int targetWidth = 320;
constexpr int targetHeight = 180;

// Gives an empty text for an empty log, since back() on an empty container is undefined.
std::string lastLogText(const host::KodiHost& kodi)
{
  return kodi.log.empty() ? std::string() : kodi.log.back().text;
}

// Runs the add-on without a graphics device. The checks build on each other's state, for example
// stepping on from preset 6, so their order matters.
void entryPointsAndPresets(const std::string& addonDir, smoke::Checks& checks)
{
  host::KodiHost kodi(addonDir);
  checks.note("loaded " + kodi.libraryPath());

  // Kodi's API check at load: the releases of this build's generation take the library, the others refuse it.
  const host::ApiReport report = host::reportOf(kodi.addonLibrary());
  const std::string addonName = host::readManifest(addonDir).name;
  for (const host::KodiRelease& release : host::kodiReleases())
  {
    // An empty `refusal` means that this release would load the library.
    const auto refusal = host::loadRefusal(release, addonName, report);
    // Passes in two cases: the release loads the library and has this build's generation, or it
    // refuses and has another. A refusal by the right generation fails, and so does a load by a
    // wrong one.
    checks.expect(!refusal == (release.visualizationGeneration() == ORVANE_KIT_GENERATION),
                  release.name + (refusal ? " refuses to load it: " + refusal->line() : " loads it"));
  }

  // The remaining checks need a created instance, so a failure here ends the section.
  if (!checks.expect(kodi.create(host::InstanceProperties{}) == ADDON_STATUS_OK, "ADDON_Create returns OK"))
    return;
  checks.expect(kodi.presets() == expectedPresets, "seven presets in order, Pastelllinien to Gravity");
  checks.expect(kodi.activePreset() == 0, "preset 0 is active after creation");

  checks.expect(kodi.loadPreset(2) && kodi.activePreset() == 2, "LoadPreset(2) selects preset 2");
  checks.expect(kodi.settings["preset"] == 2, "LoadPreset(2) persists the setting");
  checks.expect(!kodi.log.empty() && kodi.log.back().level == ADDON_LOG_INFO &&
                  lastLogText(kodi) == "Orvane-Visuals: preset 2 (Liquid Emblem)",
                "LoadPreset(2) logs \"" + lastLogText(kodi) + "\"");

  // The log length is kept so that a refused call which still writes a line is caught.
  const size_t logLines = kodi.log.size();
  // 7 and -1 lie just outside the valid range 0 to 6. The active preset must still be 2 from the
  // check above.
  checks.expect(!kodi.loadPreset(7) && !kodi.loadPreset(-1) && kodi.activePreset() == 2 && kodi.log.size() == logLines,
                "LoadPreset(7) and LoadPreset(-1) are refused and change nothing");

  // Selecting 6 first puts the step at the end of the list, where it has to wrap round to 0.
  checks.expect(kodi.loadPreset(6) && kodi.nextPreset() && kodi.activePreset() == 0, "NextPreset steps from 6 to 0");
  checks.expect(kodi.prevPreset() && kodi.activePreset() == 6 && kodi.settings["preset"] == 6,
                "PrevPreset steps from 0 to 6 and persists it");
  // The active preset is 6 at this point, so the check holds only if the random choice leaves out
  // the current one.
  checks.expect(kodi.randomPreset() && kodi.activePreset() != 6, "RandomPreset picks another preset");

  checks.expect(kodi.changeSetting("preset", 4) == ADDON_STATUS_OK && kodi.activePreset() == 4,
                "setting change \"preset\" = 4 selects preset 4");
  // A refused value must leave the 4 chosen by the previous change active.
  checks.expect(kodi.changeSetting("preset", 12) == ADDON_STATUS_UNKNOWN && kodi.activePreset() == 4,
                "setting change \"preset\" = 12 is refused");

  // Without a device Init must fail quietly, and frames must do nothing.
  const size_t beforeStart = kodi.log.size();
  // The arguments are channels, sample rate and bits per sample. render() and stop() follow the
  // failed start, so both have to cope with nothing having been set up.
  checks.expect(!kodi.start(2, 44100, 32), "start without a device context fails");
  kodi.render();
  kodi.stop();
  checks.expect(kodi.log.size() == beforeStart, "nothing is logged for a missing device context");
  kodi.destroy();
}

// Reads the size straight from the header, without a decoder, so that the decoded size can be
// compared with an independent value. A file shorter than 24 bytes returns false and leaves both
// outputs untouched.
bool readPngSize(const std::string& path, unsigned& width, unsigned& height)
{
  std::ifstream in(path, std::ios::binary);
  unsigned char header[24] = {};
  // A PNG starts with an 8-byte signature and a 4-byte chunk length, which puts the chunk type
  // IHDR at offset 12, the width at 16 and the height at 20.
  if (!in.read(reinterpret_cast<char*>(header), sizeof header) || std::memcmp(header + 12, "IHDR", 4) != 0)
    return false;
  // PNG stores numbers with the highest byte first: 00 00 01 00 gives 256. Widening to unsigned
  // before the shift keeps a top byte of 128 or more out of the sign bit of an int.
  const auto bigEndian = [&](int at)
  {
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

  // COM is up while the add-on's decoder runs, and only a successful start is balanced afterwards.
  const bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  const render::DecodedImage image = render::decodeImageFile(icon);
  if (comStarted)
    CoUninitialize();
  // The failed step is named only when decoding failed, so a passing line carries no suffix.
  const std::string failure =
    image.decoded() ? std::string() : std::string(" (failed at ") + render::stepName(image.failedStep) + ")";
  if (!checks.expect(image.decoded(), "the add-on's decoder reads resources/icon.png through WIC" + failure))
    return;
  checks.expect(image.width == fileWidth && image.height == fileHeight, "decoded size " + std::to_string(image.width) +
                                                                          "x" + std::to_string(image.height) +
                                                                          " matches the file header");
  // Counts pixels whose alpha is not zero, so a faint alpha of 1 counts as well. Alpha is the
  // fourth byte of each pixel, hence the start at 3.
  size_t opaque = 0;
  for (size_t i = 3; i < image.rgba.size(); i += 4)
    opaque += image.rgba[i] != 0;
  checks.expect(opaque > 0, std::to_string(opaque) + " pixels of the icon are not fully transparent");
}

// Repeats the log entries from index `from` on as notes, which do not count as checks.
void printLog(const host::KodiHost& kodi, size_t from, smoke::Checks& checks)
{
  for (size_t i = from; i < kodi.log.size(); ++i)
    checks.note("log[" + std::to_string(kodi.log[i].level) + "] " + kodi.log[i].text);
}

// Takes the add-on through create, start, drawing, stop and destroy on a real device, and times
// the start and the first frame.
void initOnDirect3D(const std::string& addonDir, smoke::Checks& checks)
{
  // Declared before the host, so it is destroyed after the add-on that uses its device.
  host::RenderTarget target(targetWidth, targetHeight);
  // Reaching this line is the check: an exception from the constructor would go to the handler in
  // main instead.
  checks.expect(true, "Direct3D 11 device and render target created");

  host::KodiHost kodi(addonDir);
  host::InstanceProperties properties;
  properties.device = target.context();
  properties.width = targetWidth;
  properties.height = targetHeight;
  if (!checks.expect(kodi.create(properties) == ADDON_STATUS_OK, "ADDON_Create with the device context"))
    return;

  // The target is cleared to opaque black before Init; the search for drawn pixels below relies on
  // black as the background.
  target.bind();
  target.clear(0.0f, 0.0f, 0.0f, 1.0f);
  // Init runs on Kodi's render thread: while it compiles, Kodi's screen stands still.
  const auto begun = std::chrono::steady_clock::now();
  const bool started = kodi.start(2, 44100, 32);
  const std::chrono::duration<double> initTime = std::chrono::steady_clock::now() - begun;
  // Printed before the checks, so the add-on's own messages are there to explain a failed Init.
  printLog(kodi, 0, checks);

  const std::string initialized = "Orvane-Visuals: native Direct3D renderer initialized at " +
                                  std::to_string(targetWidth) + "x" + std::to_string(targetHeight);
  char took[64];
  std::snprintf(took, sizeof took, " in %.2f s", initTime.count());
  checks.expect(started, std::string("Init succeeds") + took);
  // Compares the newest log entry, so this has to come before loadPreset, which logs a line of its
  // own.
  checks.expect(!kodi.log.empty() && kodi.log.back().text == initialized, "Init logs \"" + initialized + "\"");
  if (started)
  {
    kodi.loadPreset(1);
    // The first frame is where a driver may build the program it draws with.
    const auto firstBegun = std::chrono::steady_clock::now();
    kodi.render();
    // Draw calls are only queued for the GPU. Reading the pixels back inside the timed span makes
    // the time include the drawing itself.
    target.read();
    const std::chrono::duration<double> firstFrame = std::chrono::steady_clock::now() - firstBegun;
    kodi.render();
    kodi.render();
    const host::Image image = target.read();
    // Any red, green or blue value above zero proves drawing, since the clear left those at 0.
    // Alpha is ignored because the clear already set it to full. The loop stops at the first such
    // pixel.
    bool drawn = false;
    for (size_t i = 0; i < image.rgba.size() && !drawn; i += 4)
      drawn = image.rgba[i] != 0 || image.rgba[i + 1] != 0 || image.rgba[i + 2] != 0;
    std::snprintf(took, sizeof took, " (the first in %.2f s)", firstFrame.count());
    checks.expect(drawn, std::string("frames of preset 1 were drawn into the render target") + took);
  }
  // Also reached when Init failed, so stopping after a failed start is exercised as well.
  kodi.stop();
  kodi.destroy();
  checks.expect(true, "stop and destroy return");
}

// Differences the two builds' compilers and rasterizers leave: rounding, not a wrong formula.
constexpr int largestDifference = 2;

// Draws the pictures with this build and compares each with its Linux reference. A reference that
// is missing, unreadable or of another size fails its own check and the loop goes on, so one run
// reports on every picture.
void picturesMatch(const std::string& addonDir, const std::string& folder, smoke::Checks& checks)
{
  std::vector<host::NamedPicture> pictures;
  try
  {
    pictures = host::drawComparisonPictures(addonDir);
  }
  catch (const std::exception& error)
  {
    checks.expect(false, std::string("the comparison pictures are drawn (") + error.what() + ")");
    return;
  }
  checks.expect(true, std::to_string(pictures.size()) + " comparison pictures drawn at a pinned clock");

  const bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  for (const host::NamedPicture& picture : pictures)
  {
    const std::string path = folder + "/" + picture.name + ".png";
    // Tested ahead of decoding so that an absent file is reported as missing and not as a broken
    // picture.
    if (!std::ifstream(path))
    {
      checks.expect(false, "the Linux picture " + path + " is missing");
      continue;
    }
    const render::DecodedImage reference = render::decodeImageFile(path);
    if (!reference.decoded())
    {
      checks.expect(false, "the Linux picture " + path + " is no PNG picture (" +
                             render::stepName(reference.failedStep) + " failed)");
      continue;
    }
    const std::string size = std::to_string(reference.width) + "x" + std::to_string(reference.height);
    // The sizes must agree before the pixels are compared, as both images are then described by
    // the same width and height. The casts bring the decoder's size to the signed type of the
    // host's image.
    if (static_cast<int>(reference.width) != picture.image.width ||
        static_cast<int>(reference.height) != picture.image.height)
    {
      checks.expect(false, "the Linux picture " + path + " is " + size + ", not " +
                             std::to_string(picture.image.width) + "x" + std::to_string(picture.image.height));
      continue;
    }
    // The reference is repacked because the comparison takes two images of the host's type.
    host::Image fromLinux;
    fromLinux.width = picture.image.width;
    fromLinux.height = picture.image.height;
    fromLinux.rgba = reference.rgba;
    const host::PictureDifference difference = host::comparePictures(picture.image, fromLinux);
    // The largest difference alone decides: 128 against 130 passes, 128 against 131 fails. The
    // number of differing pixels is only reported.
    checks.expect(difference.largest <= largestDifference,
                  picture.name + ": largest difference " + std::to_string(difference.largest) + "/255, " +
                    std::to_string(difference.pixels) + " of " + std::to_string(fromLinux.width * fromLinux.height) +
                    " pixels differ");
  }
  if (comStarted)
    CoUninitialize();
}
} // namespace

// Returns 0 when all checks passed, 1 when any failed and 2 for wrong arguments, so a script can
// tell a bad call from a bad add-on.
int main(int argc, char** argv)
{
  // The count of 4 includes the program name, and it is tested first so that argv[2] is read only
  // when it exists. The option without its folder gives 3 and ends in the usage text.
  const bool comparing = argc == 4 && std::strcmp(argv[2], "--compare-pictures") == 0;
  if (argc != 2 && !comparing)
  {
    std::fprintf(stderr, "usage: orvane-smoke <package folder> [--compare-pictures <folder>]\n");
    return 2;
  }
  const std::string addonDir = argv[1];

  smoke::Checks checks;
  // One handler covers all sections: an exception skips the sections still to come and counts as a
  // failed check, so the run cannot end with 0.
  try
  {
    std::printf("== entry points and presets\n");
    entryPointsAndPresets(addonDir, checks);
    std::printf("== emblem through WIC\n");
    emblemDecodes(addonDir, checks);
    std::printf("== Init on a Direct3D 11 device\n");
    initOnDirect3D(addonDir, checks);
    if (comparing)
    {
      std::printf("== pictures against the Linux build's in %s\n", argv[3]);
      picturesMatch(addonDir, argv[3], checks);
    }
  }
  catch (const std::exception& error)
  {
    checks.expect(false, std::string("no exception (") + error.what() + ")");
  }

  std::printf("== %s\n", checks.failures() == 0 ? "all checks passed" : "SOME CHECKS FAILED");
  return checks.failures() == 0 ? 0 : 1;
}
