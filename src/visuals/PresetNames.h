// Display names of the seven presets, in preset-index order.
#pragma once

namespace visuals
{

constexpr int presetCount = 7;

extern const char* const presetNames[presetCount];

} // namespace visuals
