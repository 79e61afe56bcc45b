/*
 * Not a Kodi header: the C records of generation 5 of the visualization instance (Kodi 22),
 * written for Orvane Visuals from what its add-on and its host use. Part of the project's Kodi 22
 * kit (kit/kodi22): it takes the place of the installed kit's file of this name in the kit tree
 * that the build assembles, and the Kodi 22 packages are built with it until Kodi 22's own kit is
 * at hand.
 */
#ifndef ORVANE_KODI22_KIT_C_API_VISUALIZATION_H
#define ORVANE_KODI22_KIT_C_API_VISUALIZATION_H

#include "../addon_base.h"

#ifdef __cplusplus
extern "C"
{
#endif /* __cplusplus */

  typedef KODI_ADDON_INSTANCE_HDL KODI_ADDON_VISUALIZATION_HDL;

  /* Track details Kodi may pass; nothing here reads them, so they stay opaque. */
  struct KODI_ADDON_VISUALIZATION_TRACK;

  /* What Kodi tells the instance about where it draws. */
  struct KODI_ADDON_VISUALIZATION_PROPS
  {
    ADDON_HARDWARE_CONTEXT device;
    int x;
    int y;
    int width;
    int height;
    float pixelRatio;
  };

  /* Kodi's calls into the instance, in the order of the generation-5 table. Init runs once per
   * activation, AudioStart once per stream. */
  typedef struct KodiToAddonFuncTable_Visualization
  {
    bool(ATTR_APIENTRYP init)(const KODI_ADDON_VISUALIZATION_HDL hdl);
    void(ATTR_APIENTRYP deinit)(const KODI_ADDON_VISUALIZATION_HDL hdl);
    bool(ATTR_APIENTRYP audio_start)(const KODI_ADDON_VISUALIZATION_HDL hdl,
                                     int channels,
                                     int samples_per_sec,
                                     int bits_per_sample);
    void(ATTR_APIENTRYP audio_stop)(const KODI_ADDON_VISUALIZATION_HDL hdl);
    int(ATTR_APIENTRYP audio_get_sync_delay)(const KODI_ADDON_VISUALIZATION_HDL hdl);
    void(ATTR_APIENTRYP audio_data)(const KODI_ADDON_VISUALIZATION_HDL hdl,
                                    const float* audio_data,
                                    size_t audio_data_length);
    bool(ATTR_APIENTRYP is_dirty)(const KODI_ADDON_VISUALIZATION_HDL hdl);
    void(ATTR_APIENTRYP render)(const KODI_ADDON_VISUALIZATION_HDL hdl);
    unsigned int(ATTR_APIENTRYP get_presets)(const KODI_ADDON_VISUALIZATION_HDL hdl);
    int(ATTR_APIENTRYP get_active_preset)(const KODI_ADDON_VISUALIZATION_HDL hdl);
    bool(ATTR_APIENTRYP prev_preset)(const KODI_ADDON_VISUALIZATION_HDL hdl);
    bool(ATTR_APIENTRYP next_preset)(const KODI_ADDON_VISUALIZATION_HDL hdl);
    bool(ATTR_APIENTRYP load_preset)(const KODI_ADDON_VISUALIZATION_HDL hdl, int select);
    bool(ATTR_APIENTRYP random_preset)(const KODI_ADDON_VISUALIZATION_HDL hdl);
    bool(ATTR_APIENTRYP lock_preset)(const KODI_ADDON_VISUALIZATION_HDL hdl);
    bool(ATTR_APIENTRYP rate_preset)(const KODI_ADDON_VISUALIZATION_HDL hdl, bool plus_minus);
    bool(ATTR_APIENTRYP is_locked)(const KODI_ADDON_VISUALIZATION_HDL hdl);
    bool(ATTR_APIENTRYP update_albumart)(const KODI_ADDON_VISUALIZATION_HDL hdl, const char* albumart);
    bool(ATTR_APIENTRYP update_track)(const KODI_ADDON_VISUALIZATION_HDL hdl,
                                      const struct KODI_ADDON_VISUALIZATION_TRACK* track);
  } KodiToAddonFuncTable_Visualization;

  /* The instance's calls into Kodi. */
  typedef struct AddonToKodiFuncTable_Visualization
  {
    void (*get_properties)(const KODI_HANDLE hdl, struct KODI_ADDON_VISUALIZATION_PROPS* props);
    void (*transfer_preset)(const KODI_HANDLE hdl, const char* preset);
    void (*clear_presets)(const KODI_HANDLE hdl);
  } AddonToKodiFuncTable_Visualization;

  typedef struct AddonInstance_Visualization
  {
    struct AddonToKodiFuncTable_Visualization* toKodi;
    struct KodiToAddonFuncTable_Visualization* toAddon;
  } AddonInstance_Visualization;

#ifdef __cplusplus
} /* extern "C" */
#endif /* __cplusplus */

#endif /* ORVANE_KODI22_KIT_C_API_VISUALIZATION_H */
