// The settings of d3dgl/gl_settings.h in the context current on the calling thread: which of them
// a context has, reading one, and writing chosen ones, each call that sets several of them made
// once.
#pragma once

#include <bitset>

#include "d3d11/GlFeatures.h"
#include "d3dgl/gl_settings.h"

namespace d3dgl
{

using GlSettingRows = std::bitset<glSettingCount>;
using GlSettingValues = GlSettingValue[glSettingCount];

bool hasSetting(const GlFeatures& features, const GlSetting& setting);
GlSettingValue readSetting(const GlFeatures& features, const GlSetting& setting);
// Gives the context the values of `rows` (which it must have) from `values`, indexed by row. A
// call that sets several rows takes all of theirs from `values`.
void writeSettings(const GlFeatures& features, const GlSettingRows& rows, const GlSettingValues& values);

// The values the layer's calls force (d3dgl/gl_settings.h), indexed by row; zero in other rows.
const GlSettingValues& forcedSettingValues();

} // namespace d3dgl
