// The fixed GL state under which the layer draws and moves pixels the Direct3D way. A headless
// context takes it once; a host's context takes it at the start of each of the layer's calls and
// gets its own state back at the end.
#pragma once

namespace d3dgl
{

void applyLayerConventions();

// Whether the context current on this thread is a compatibility profile, whose fixed-function
// state can still change what a programmable draw writes.
bool compatibilityProfile();

} // namespace d3dgl
