// Which way up a draw lands. Direct3D's clip space has y = +1 at the top row and its pixel positions
// count rows from the top; GL's window coordinates count them from the bottom. Every program reads
// one uniform that the draw sets for its target, so that one program draws upright into both kinds
// of target: a render target of ours, whose GL row 0 is Direct3D's top row, and a host's window or
// framebuffer, whose row 0 is at the bottom. Plain GLSL ES 3.00, with no clip control.
#pragma once

#include <string>

namespace d3dgl
{

// The uniform: x is 1 for a target whose row 0 is at the bottom (0 otherwise), y the target's
// height in rows.
constexpr char targetFlipUniform[] = "d3dgl_targetFlip";

// Rewrites the GLSL of a vertex program so that a top-down target gets its clip-space y mirrored,
// after its own main has run; `statements`, which `declarations` declare what for, run after that.
// False when the text has no main to wrap.
bool flipClipSpace(std::string& glsl, const std::string& declarations, const std::string& statements);

// Rewrites the GLSL of a pixel program so that it reads gl_FragCoord with rows counted from the top.
void routeFragCoord(std::string& glsl);

} // namespace d3dgl
