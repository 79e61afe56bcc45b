// Not a Kodi header: generation 5 of the visualization instance base class (Kodi 22), written
// for Orvane Visuals from what its add-on and its host use. Part of the project's Kodi 22 kit
// (kit/kodi22): it takes the place of the installed kit's file of this name in the kit tree that
// the build assembles, and the Kodi 22 packages are built with it until Kodi 22's own kit is at
// hand.
//
// Only the single-instance style is here: the add-on object is its only visualization instance,
// the one Kodi created first, and reads the instance's properties once, when it is constructed.
#pragma once

#include "../AddonBase.h"
#include "../c-api/addon-instance/visualization.h"
#include "../gui/renderHelper.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kodi
{
namespace addon
{

class ATTR_DLL_LOCAL CInstanceVisualization : public IAddonInstance
{
public:
  CInstanceVisualization()
    : IAddonInstance(IInstanceInfo(CPrivateBase::m_interface->firstKodiInstance))
  {
    if (CPrivateBase::m_interface->globalSingleInstance != nullptr)
      throw std::logic_error("kodi::addon::CInstanceVisualization: the single instance exists already");
    CPrivateBase::m_interface->globalSingleInstance = this;
    connect(CPrivateBase::m_interface->firstKodiInstance);
  }
  ~CInstanceVisualization() override = default;

  // Once per activation, before the first stream; DeInit ends the activation.
  virtual bool Init() { return true; }
  virtual void DeInit() {}

  // Once per stream.
  virtual bool AudioStart(int /*channels*/, int /*samplesPerSec*/, int /*bitsPerSample*/) { return true; }
  virtual void AudioStop() {}
  virtual int AudioGetSyncDelay() { return 0; }
  virtual void AudioData(const float* /*audioData*/, size_t /*audioDataLength*/) {}

  virtual bool IsDirty() { return true; }
  virtual void Render() {}

  virtual bool GetPresets(std::vector<std::string>& /*presets*/) { return false; }
  virtual int GetActivePreset() { return -1; }
  virtual bool PrevPreset() { return false; }
  virtual bool NextPreset() { return false; }
  virtual bool LoadPreset(int /*select*/) { return false; }
  virtual bool RandomPreset() { return false; }
  virtual bool LockPreset(bool /*lockUnlock*/) { return false; }
  virtual bool RatePreset(bool /*plusMinus*/) { return false; }
  virtual bool IsLocked() { return false; }
  virtual bool UpdateAlbumart(const std::string& /*albumart*/) { return false; }

  // The properties Kodi gave at construction.
  kodi::HardwareContext Device() { return m_props.device; }
  int X() { return m_props.x; }
  int Y() { return m_props.y; }
  int Width() { return m_props.width; }
  int Height() { return m_props.height; }
  float PixelRatio() { return m_props.pixelRatio; }

private:
  static CInstanceVisualization& self(const KODI_ADDON_VISUALIZATION_HDL hdl)
  {
    return *static_cast<CInstanceVisualization*>(hdl);
  }

  void connect(KODI_ADDON_INSTANCE_STRUCT* instance)
  {
    m_instance = instance;
    instance->hdl = this;
    KodiToAddonFuncTable_Visualization& table = *instance->visualization->toAddon;
    // The render helper lives from init to deinit; frames outside that span draw nothing.
    table.init = [](const KODI_ADDON_VISUALIZATION_HDL hdl) {
      CInstanceVisualization& visualization = self(hdl);
      visualization.m_renderHelper = kodi::gui::GetRenderHelper();
      return visualization.Init();
    };
    table.deinit = [](const KODI_ADDON_VISUALIZATION_HDL hdl) {
      CInstanceVisualization& visualization = self(hdl);
      visualization.DeInit();
      visualization.m_renderHelper = nullptr;
    };
    table.audio_start = [](const KODI_ADDON_VISUALIZATION_HDL hdl, int channels, int samplesPerSec,
                           int bitsPerSample) { return self(hdl).AudioStart(channels, samplesPerSec, bitsPerSample); };
    table.audio_stop = [](const KODI_ADDON_VISUALIZATION_HDL hdl) { self(hdl).AudioStop(); };
    table.audio_get_sync_delay = [](const KODI_ADDON_VISUALIZATION_HDL hdl) { return self(hdl).AudioGetSyncDelay(); };
    table.audio_data = [](const KODI_ADDON_VISUALIZATION_HDL hdl, const float* audioData, size_t audioDataLength) {
      self(hdl).AudioData(audioData, audioDataLength);
    };
    table.is_dirty = [](const KODI_ADDON_VISUALIZATION_HDL hdl) { return self(hdl).IsDirty(); };
    table.render = [](const KODI_ADDON_VISUALIZATION_HDL hdl) {
      CInstanceVisualization& visualization = self(hdl);
      if (!visualization.m_renderHelper)
        return;
      visualization.m_renderHelper->Begin();
      visualization.Render();
      visualization.m_renderHelper->End();
    };
    // Kodi clears its list before it asks; each name is handed over on its own.
    table.get_presets = [](const KODI_ADDON_VISUALIZATION_HDL hdl) {
      CInstanceVisualization& visualization = self(hdl);
      std::vector<std::string> presets;
      if (!visualization.GetPresets(presets))
        return 0u;
      for (const std::string& preset : presets)
        visualization.m_instance->visualization->toKodi->transfer_preset(visualization.m_instance->info->kodi,
                                                                         preset.c_str());
      return static_cast<unsigned int>(presets.size());
    };
    table.get_active_preset = [](const KODI_ADDON_VISUALIZATION_HDL hdl) { return self(hdl).GetActivePreset(); };
    table.prev_preset = [](const KODI_ADDON_VISUALIZATION_HDL hdl) { return self(hdl).PrevPreset(); };
    table.next_preset = [](const KODI_ADDON_VISUALIZATION_HDL hdl) { return self(hdl).NextPreset(); };
    table.load_preset = [](const KODI_ADDON_VISUALIZATION_HDL hdl, int select) { return self(hdl).LoadPreset(select); };
    table.random_preset = [](const KODI_ADDON_VISUALIZATION_HDL hdl) { return self(hdl).RandomPreset(); };
    // Kodi's request only toggles: the kit keeps the state and hands the add-on the new one.
    table.lock_preset = [](const KODI_ADDON_VISUALIZATION_HDL hdl) {
      CInstanceVisualization& visualization = self(hdl);
      visualization.m_lockedByUser = !visualization.m_lockedByUser;
      return visualization.LockPreset(visualization.m_lockedByUser);
    };
    table.rate_preset = [](const KODI_ADDON_VISUALIZATION_HDL hdl, bool plusMinus) {
      return self(hdl).RatePreset(plusMinus);
    };
    table.is_locked = [](const KODI_ADDON_VISUALIZATION_HDL hdl) { return self(hdl).IsLocked(); };
    table.update_albumart = [](const KODI_ADDON_VISUALIZATION_HDL hdl, const char* albumart) {
      return self(hdl).UpdateAlbumart(albumart ? albumart : "");
    };
    // Track details stay opaque here: nothing takes them.
    table.update_track = [](const KODI_ADDON_VISUALIZATION_HDL, const KODI_ADDON_VISUALIZATION_TRACK*) {
      return false;
    };
    instance->visualization->toKodi->get_properties(instance->info->kodi, &m_props);
  }

  std::shared_ptr<kodi::gui::IRenderHelper> m_renderHelper;
  bool m_lockedByUser = false;
  KODI_ADDON_INSTANCE_STRUCT* m_instance = nullptr;
  KODI_ADDON_VISUALIZATION_PROPS m_props = {};
};

} // namespace addon
} // namespace kodi
