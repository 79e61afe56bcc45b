// The preset interface, which Kodi may call at any time, and the "preset" setting: a change only
// stores the chosen index, and the next frame fades to it.
#include <cstdlib>
#include <random>

#include "OrvaneVisuals.h"
#include "visuals/PresetNames.h"

namespace
{
constexpr int lastPreset = visuals::presetCount - 1;
} // namespace

bool OrvaneVisuals::GetPresets(std::vector<std::string>& presets)
{
  presets.assign(std::begin(visuals::presetNames), std::end(visuals::presetNames));
  return true;
}

int OrvaneVisuals::GetActivePreset()
{
  return activePreset.load();
}

bool OrvaneVisuals::LoadPreset(int select)
{
  if (!visuals::validPreset(select))
    return false;
  activePreset.exchange(select);
  kodi::addon::SetSettingInt("preset", select);
  kodi::Log(ADDON_LOG_INFO, "Orvane-Visuals: preset %d (%s)", select, visuals::presetNames[select]);
  return true;
}

bool OrvaneVisuals::NextPreset()
{
  return LoadPreset((activePreset.load() + 1) % visuals::presetCount);
}

bool OrvaneVisuals::PrevPreset()
{
  return LoadPreset((activePreset.load() + lastPreset) % visuals::presetCount);
}

bool OrvaneVisuals::RandomPreset()
{
  // Seeded once, on first use; C++ makes the initialisation of a local static thread-safe.
  static std::mt19937 rng{std::random_device{}()};
  const int active = activePreset.load();
  const int step = 1 + static_cast<int>(rng() % lastPreset);
  return LoadPreset((active + step) % visuals::presetCount);
}

bool OrvaneVisuals::IsLocked()
{
  return locked.load();
}

bool OrvaneVisuals::LockPreset(bool lockUnlock)
{
  locked.exchange(lockUnlock);
  return true;
}

ADDON_STATUS OrvaneVisuals::SetSetting(const std::string& settingName, const kodi::addon::CSettingValue& settingValue)
{
  if (settingName != "preset")
    return ADDON_STATUS_OK;
  // Read as atoi does (leading space, sign, digits), but a number beyond int saturates instead
  // of overflowing, so it lands outside the preset range.
  const long long value = std::strtoll(settingValue.GetString().c_str(), nullptr, 10);
  if (!visuals::validPreset(value))
    return ADDON_STATUS_UNKNOWN;
  activePreset.exchange(static_cast<int>(value));
  return ADDON_STATUS_OK;
}
