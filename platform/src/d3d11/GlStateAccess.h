// Saving and restoring a host's GL state where the kind of context is known already: a device's
// own calls use these with the features it read when it attached, while GlStateSnapshot::save()
// and restore() read them from the context each time.
#pragma once

#include "d3d11/GlFeatures.h"
#include "d3dgl/gl_state.h"

namespace d3dgl
{

GlStateSnapshot saveGlState(const GlFeatures& features);
void restoreGlState(const GlStateSnapshot& state, const GlFeatures& features);

} // namespace d3dgl
