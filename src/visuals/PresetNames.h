// Display names of the seven presets, in preset-index order.
#pragma once

namespace visuals
{

constexpr int presetCount = 7;

// Whether `index` names a preset; wide enough for any integer a setting or a caller hands over.
constexpr bool validPreset(long long index)
{
  return index >= 0 && index < presetCount;
}

extern const char* const presetNames[presetCount];

} // namespace visuals
