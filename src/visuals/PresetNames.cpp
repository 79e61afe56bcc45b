/*
 * Holds the display names, indexed from 0 by preset.
 */
#include "visuals/PresetNames.h"

namespace visuals
{

const char* const presetNames[presetCount] = {
  "Pastelllinien", "Resonance", "Liquid Emblem", "Klangarchiv", "Lichtgewebe", "Eclipse", "Gravity",
};

} // namespace visuals
