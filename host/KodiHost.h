// A stand-in for Kodi as a visualization add-on sees it: loads the add-on library from its
// package folder through its three entry points, fills the kit's C records, keeps settings,
// captures log lines, and offers Kodi's calls into the add-on as plain C++ calls.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <kodi/c-api/addon-instance/visualization.h>
#include <kodi/c-api/addon_base.h>
#include <kodi/versions.h>

#include "AddonLibrary.h"
#include "PinnedClock.h"

namespace host
{

struct LogLine
{
  int level; // ADDON_LOG
  std::string text;
};

// What Kodi hands the visualization instance when it is created.
struct InstanceProperties
{
  void* device = nullptr; // the ID3D11DeviceContext on Windows
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  float pixelRatio = 1.0f;
};

class KodiHost
{
public:
  // `addonDir` is the installed package folder holding addon.xml, the library and resources/.
  explicit KodiHost(std::string addonDir);
  ~KodiHost(); // destroys the add-on if it still exists, then unloads the library
  KodiHost(const KodiHost&) = delete;
  KodiHost& operator=(const KodiHost&) = delete;

  // Entry points.
  ADDON_STATUS create(const InstanceProperties& properties);
  void destroy();
  bool created() const { return addonHandle != nullptr; }
  std::string typeVersion(int type) const;
  std::string typeMinVersion(int type) const;

  // Kodi's calls into the visualization, the same for both kit generations. start is Kodi
  // starting the visualization for a stream: generation 4's start, or in generation 5 init once
  // per activation (not again after a failed one until stop) followed by audio_start. stop is
  // generation 4's stop, or audio_stop after a stream and deinit after an init.
  bool start(int channels, int samplesPerSec, int bitsPerSample, const std::string& songName = "");
  void stop();
  void audioData(const float* samples, size_t count);
  bool isDirty();
  void render();
  int syncDelay();
#if ORVANE_KIT_GENERATION >= 5
  // Generation 5's own calls, for tests that need exactly one of them.
  bool init();
  void deinit();
  bool audioStart(int channels, int samplesPerSec, int bitsPerSample);
  void audioStop();
#endif
  std::vector<std::string> presets();
  int activePreset();
  bool loadPreset(int index);
  bool nextPreset();
  bool prevPreset();
  bool randomPreset();
  bool lockPreset(); // flips the lock, as Kodi's lock request does
  bool isLocked();
  ADDON_STATUS changeSetting(const std::string& name, int value);
  ADDON_STATUS changeSetting(const std::string& name, const std::string& value);

  // Kodi's side. The add-on's calls into it may come from any thread and take `kodiSide`;
  // read these directly only while no other thread drives the add-on.
  std::mutex kodiSide;
  std::map<std::string, int> settings; // the add-on's stored integer settings
  std::vector<LogLine> log;
  int settingWrites = 0;
  InstanceProperties properties;
  std::string addonPath; // what get_addon_path answers (defaults to the package folder)
  const std::string& libraryPath() const
  {
    return library.path();
  }
  const AddonLibrary& addonLibrary() const
  {
    return library;
  }

  // From pinClock on, the add-on's steady clock reads exactly `at` and moves only by advanceClock,
  // so frames come out the same whatever the speed of drawing. Throws std::runtime_error when the
  // clock cannot be pinned.
  void pinClock(std::chrono::steady_clock::time_point at);
  void advanceClock(std::chrono::steady_clock::duration step);

private:
  static KodiHost& self(const void* handle);
  static char* copyString(const std::string& text);

  AddonLibrary library;
  AddonGlobalInterface global{};
  AddonToKodiFuncTable_Addon toKodi{};
  AddonToKodiFuncTable_kodi_addon toKodiAddon{};
  KodiToAddonFuncTable_Addon toAddon{};
  KODI_ADDON_INSTANCE_INFO instanceInfo{};
  KODI_ADDON_INSTANCE_FUNC instanceFunctions{};
  KODI_ADDON_INSTANCE_FUNC_CB instanceCallbacks{};
  KODI_ADDON_INSTANCE_STRUCT instance{};
  AddonInstance_Visualization visualization{};
  AddonToKodiFuncTable_Visualization visualizationToKodi{};
  KodiToAddonFuncTable_Visualization visualizationToAddon{};
  std::vector<std::string> transferredPresets;
  void* addonHandle = nullptr;
  std::unique_ptr<PinnedClock> clock; // after `library`, so it lets go of the library's imports first
#if ORVANE_KIT_GENERATION >= 5
  bool activated = false;   // init called, deinit not yet
  bool initialized = false; // and that init succeeded
  bool streaming = false;   // audio_start called, audio_stop not yet
#endif
};

} // namespace host
