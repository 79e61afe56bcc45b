// The fixed GL state under which the layer draws and moves pixels the Direct3D way: the forced rows
// of the settings table (d3dgl/gl_settings.h), no pixel buffer bound and texture unit 0 active. A headless context takes
// it once; a host's context takes it at the start of each of the layer's calls and gets its own
// state back at the end.
#pragma once

#include "d3d11/GlFeatures.h"

namespace d3dgl
{

void applyLayerConventions(const GlFeatures& features);

} // namespace d3dgl
