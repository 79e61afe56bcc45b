// Where a draw lands and which way up: a render target view of ours, whose GL row 0 is Direct3D's
// top row, or, on an attached device with no view bound, the framebuffer that the host has bound,
// whose row 0 is at the bottom as a window's.
#pragma once

#include <d3d11.h>

#include "d3d11/Gl.h"
#include "d3d11/GlFeatures.h"

namespace d3dgl
{

class Device;
class RenderTargetView;

struct DrawTarget
{
  GLuint framebuffer = 0;
  GLint height = 0; // rows; 0 when the draw has nowhere to land
  bool bottomUp = false;
};

// The target of a draw with `view` bound at slot 0 (null when none is).
DrawTarget findDrawTarget(const Device& device, const RenderTargetView* view);

// Binds the target and maps Direct3D's viewport, clip space and pixel positions onto it for
// `program`, which must be in use.
void useDrawTarget(const DrawTarget& target, GLuint program, const D3D11_VIEWPORT& viewport,
                   const GlFeatures& features);

} // namespace d3dgl
