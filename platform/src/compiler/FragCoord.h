// Pixel programs read SV_POSITION through gl_FragCoord. Every such read goes through a small flip
// that the draw sets, so that the position counts rows from the top whichever way up the target
// is: a render target of ours has Direct3D's top row at GL row 0, a host's window at its last.
#pragma once

#include <string>

namespace d3dgl
{

// The uniform holding the flip: x is 1 for a target whose row 0 is at the bottom (0 otherwise),
// y the target's height in rows. Its default, all zero, reads gl_FragCoord as it is.
constexpr char fragCoordFlipUniform[] = "d3dgl_fragCoordFlip";

// Rewrites the GLSL of a pixel program so that it reads gl_FragCoord through the flip.
void routeFragCoord(std::string& glsl);

} // namespace d3dgl
