/*
 * Plays Kodi's part towards one add-on library, so that it can be created, fed and drawn without
 * Kodi. create fills the C tables of callbacks and passes them to ADDON_Create; the add-on fills
 * in its own functions and instance handle, through which the later methods call. Callbacks find
 * their way back by a handle that is the KodiHost itself. The order is create, start, audio and
 * frames, stop, destroy; from kit generation 5 on, start and stop are made of separate activation
 * and audio steps.
 */
#include "KodiHost.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace host
{
namespace
{
using CreateFunction = ADDON_STATUS (*)(KODI_HANDLE);
using VersionFunction = const char* (*)(int);

constexpr const char* addonId = "visualization.orvane";
} // namespace

KodiHost& KodiHost::self(const void* handle)
{
  return *static_cast<KodiHost*>(const_cast<void*>(handle));
}

char* KodiHost::copyString(const std::string& text)
{
  // The kit hands these back through free_string, which releases them with free().
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy)
    std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Loading the library happens here, so a missing or broken package throws before create is
// reached.
KodiHost::KodiHost(std::string addonDir) : addonPath(addonDir), library(addonDir) {}

KodiHost::~KodiHost()
{
  // The body runs before the members go, so the library is still there for the add-on's own
  // clean-up. stop is not called here; whoever started the add-on calls it first.
  destroy();
}

ADDON_STATUS KodiHost::create(const InstanceProperties& instanceProperties)
{
  // One add-on at a time: a second create would clear records the first still uses. After destroy,
  // create may be called again.
  if (addonHandle)
    throw std::logic_error("the add-on already exists");
  properties = instanceProperties;

  // Fresh records for every creation: the kit keeps pointers into them for the add-on's life.
  global = {};
  toKodi = {};
  toKodiAddon = {};
  toAddon = {};
  instanceInfo = {};
  instanceFunctions = {};
  instanceCallbacks = {};
  instance = {};
  visualization = {};
  visualizationToKodi = {};
  visualizationToAddon = {};
#if ORVANE_KIT_GENERATION >= 5
  activated = initialized = streaming = false;
#endif

  // The tables below hold this object's address and those of its members, so it must stay in place
  // while the add-on lives.
  toKodi.kodiBase = this;
  toKodi.free_string = [](const KODI_ADDON_BACKEND_HDL, char* text) { std::free(text); };
  toKodi.free_string_array = [](const KODI_ADDON_BACKEND_HDL, char** texts, int count)
  {
    // Each string is an allocation of its own, and so is the array that holds them.
    for (int i = 0; i < count; ++i)
      std::free(texts[i]);
    std::free(texts);
  };
  toKodi.addon_log_msg = [](const KODI_ADDON_BACKEND_HDL handle, const int level, const char* text)
  {
    KodiHost& host = self(handle);
    // One mutex guards the log, the settings and the count of writes, because the add-on may call
    // from threads of its own.
    const std::lock_guard<std::mutex> lock(host.kodiSide);
    host.log.push_back({level, text ? text : ""});
  };
  toKodi.kodi_addon = &toKodiAddon;
  toKodiAddon.get_addon_path = [](const KODI_ADDON_BACKEND_HDL handle) { return copyString(self(handle).addonPath); };
  toKodiAddon.get_lib_path = [](const KODI_ADDON_BACKEND_HDL handle) { return copyString(self(handle).libraryPath()); };
  toKodiAddon.get_setting_int = [](const KODI_ADDON_BACKEND_HDL handle, const char* id, int* value)
  {
    KodiHost& host = self(handle);
    const std::lock_guard<std::mutex> lock(host.kodiSide);
    const auto& stored = host.settings;
    const auto found = stored.find(id);
    // For an unknown id the add-on's variable is left untouched, and false tells it that no value
    // was stored.
    if (found == stored.end())
      return false;
    *value = found->second;
    return true;
  };
  toKodiAddon.set_setting_int = [](const KODI_ADDON_BACKEND_HDL handle, const char* id, int value)
  {
    KodiHost& host = self(handle);
    const std::lock_guard<std::mutex> lock(host.kodiSide);
    // Only stored and counted; the add-on gets no setting_change call for a value it wrote itself.
    host.settings[id] = value;
    ++host.settingWrites;
    return true;
  };

  instanceInfo.type = ADDON_INSTANCE_VISUALIZATION;
  instanceInfo.number = 0;
  instanceInfo.id = addonId;
  instanceInfo.version = ADDON_INSTANCE_VERSION_VISUALIZATION;
  instanceInfo.kodi = this;
  instanceInfo.parent = nullptr;
  instanceInfo.first_instance = true;
  instanceInfo.functions = &instanceCallbacks;
  instance.info = &instanceInfo;
  instance.functions = &instanceFunctions;
  instance.visualization = &visualization;
  visualization.toKodi = &visualizationToKodi;
  visualization.toAddon = &visualizationToAddon;
  visualizationToKodi.get_properties = [](const KODI_HANDLE handle, KODI_ADDON_VISUALIZATION_PROPS* out)
  {
    // Answers from the copy create made, so the caller's own struct need not outlive that call.
    const InstanceProperties& in = self(handle).properties;
    out->device = in.device;
    out->x = in.x;
    out->y = in.y;
    out->width = in.width;
    out->height = in.height;
    out->pixelRatio = in.pixelRatio;
  };
  // Names pile up here while get_presets runs; presets() collects them.
  visualizationToKodi.transfer_preset = [](const KODI_HANDLE handle, const char* preset)
  { self(handle).transferredPresets.emplace_back(preset); };
  visualizationToKodi.clear_presets = [](const KODI_HANDLE handle) { self(handle).transferredPresets.clear(); };

  global.firstKodiInstance = &instance;
  global.toKodi = &toKodi;
  global.toAddon = &toAddon;

  // Everything above has to be wired by now, since the add-on can call back while it is being
  // created.
  const auto createAddon = reinterpret_cast<CreateFunction>(library.symbol("ADDON_Create"));
  const ADDON_STATUS status = createAddon(&global);
  // Taken whatever the status says, so that destroy also releases an add-on that reported an error
  // but left a base object.
  addonHandle = global.addonBase;
  return status;
}

void KodiHost::destroy()
{
  if (!addonHandle)
    return;
  // The instance goes before the add-on object it belongs to. Clearing the handle afterwards makes
  // a repeated destroy do nothing.
  if (toAddon.destroy_instance)
    toAddon.destroy_instance(addonHandle, &instance);
  toAddon.destroy(addonHandle);
  addonHandle = nullptr;
}

std::string KodiHost::typeVersion(int type) const
{
  // Asks the library directly, so it works before create as well.
  const auto version = reinterpret_cast<VersionFunction>(library.symbol("ADDON_GetTypeVersion"));
  return version(type);
}

std::string KodiHost::typeMinVersion(int type) const
{
  const auto version = reinterpret_cast<VersionFunction>(library.symbol("ADDON_GetTypeMinVersion"));
  return version(type);
}

bool KodiHost::start(int channels, int samplesPerSec, int bitsPerSample, [[maybe_unused]] const std::string& songName)
{
#if ORVANE_KIT_GENERATION >= 5
  // A caller may have run init itself. After a failed init, start keeps returning false without
  // another try until deinit has reset the flags.
  if (!activated)
    init();
  if (!initialized)
    return false;
  return audioStart(channels, samplesPerSec, bitsPerSample);
#else
  return visualizationToAddon.start(instance.hdl, channels, samplesPerSec, bitsPerSample, songName.c_str());
#endif
}

void KodiHost::stop()
{
#if ORVANE_KIT_GENERATION >= 5
  // Undoes the steps in reverse and only those that were taken, so stopping twice, or after init
  // alone, makes no unpaired call.
  if (streaming)
    audioStop();
  if (activated)
    deinit();
#else
  visualizationToAddon.stop(instance.hdl);
#endif
}

#if ORVANE_KIT_GENERATION >= 5
bool KodiHost::init()
{
  // Set before the call and whatever it returns, so that stop also calls deinit after a failed
  // init.
  activated = true;
  initialized = visualizationToAddon.init(instance.hdl);
  return initialized;
}

void KodiHost::deinit()
{
  visualizationToAddon.deinit(instance.hdl);
  activated = false;
  initialized = false;
}

bool KodiHost::audioStart(int channels, int samplesPerSec, int bitsPerSample)
{
  // Likewise set before the answer is known: an audio_start that returns false is still followed
  // by audio_stop.
  streaming = true;
  return visualizationToAddon.audio_start(instance.hdl, channels, samplesPerSec, bitsPerSample);
}

void KodiHost::audioStop()
{
  visualizationToAddon.audio_stop(instance.hdl);
  streaming = false;
}
#endif

void KodiHost::audioData(const float* samples, size_t count)
{
  // The count is of single floats over all channels, not of frames: 1764 stereo frames are 3528.
  visualizationToAddon.audio_data(instance.hdl, samples, count);
}

bool KodiHost::isDirty()
{
  return visualizationToAddon.is_dirty(instance.hdl);
}

void KodiHost::render()
{
  visualizationToAddon.render(instance.hdl);
}

int KodiHost::syncDelay()
{
#if ORVANE_KIT_GENERATION >= 5
  return visualizationToAddon.audio_get_sync_delay(instance.hdl);
#else
  return visualizationToAddon.get_sync_delay(instance.hdl);
#endif
}

std::vector<std::string> KodiHost::presets()
{
  // Emptied first, or names from an earlier call would be counted again. The add-on transfers its
  // names during get_presets, so a reply of 7 with only 6 transferred throws.
  transferredPresets.clear();
  const unsigned count = visualizationToAddon.get_presets(instance.hdl);
  if (count != transferredPresets.size())
    throw std::runtime_error("the add-on reported a different number of presets than it transferred");
  return transferredPresets;
}

int KodiHost::activePreset()
{
  return visualizationToAddon.get_active_preset(instance.hdl);
}

bool KodiHost::loadPreset(int index)
{
  return visualizationToAddon.load_preset(instance.hdl, index);
}

bool KodiHost::nextPreset()
{
  return visualizationToAddon.next_preset(instance.hdl);
}

bool KodiHost::prevPreset()
{
  return visualizationToAddon.prev_preset(instance.hdl);
}

bool KodiHost::randomPreset()
{
  return visualizationToAddon.random_preset(instance.hdl);
}

bool KodiHost::lockPreset()
{
  return visualizationToAddon.lock_preset(instance.hdl);
}

bool KodiHost::isLocked()
{
  return visualizationToAddon.is_locked(instance.hdl);
}

void KodiHost::pinClock(std::chrono::steady_clock::time_point at)
{
  // The first call creates the clock for this library; later ones only move it to the new time.
  if (clock)
    clock->set(at);
  else
    clock = std::make_unique<PinnedClock>(library.nativeHandle(), at);
}

void KodiHost::advanceClock(std::chrono::steady_clock::duration step)
{
  if (!clock)
    throw std::logic_error("advanceClock before pinClock");
  clock->advance(step);
}

ADDON_STATUS KodiHost::changeSetting(const std::string& name, int value)
{
  // Tells the add-on directly and leaves the settings map as it was, so get_setting_int goes on
  // giving the stored value unless the caller changes that too. The add-on must have been created.
  return toAddon.setting_change_integer(addonHandle, name.c_str(), value);
}

ADDON_STATUS KodiHost::changeSetting(const std::string& name, const std::string& value)
{
  return toAddon.setting_change_string(addonHandle, name.c_str(), value.c_str());
}

} // namespace host
