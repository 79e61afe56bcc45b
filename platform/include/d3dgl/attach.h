// The Direct3D 11 device for a host that draws with OpenGL or OpenGL ES and hands its add-ons no
// device, as Kodi's OpenGL and GLES renderers do on Linux. Linux only.
#pragma once

#include <string>

#include <d3d11.h>

#include "d3dgl/export.h"

namespace d3dgl
{

// A new device that draws through the desktop OpenGL 4.5 or OpenGL ES 3.0 (or later) context
// current on the calling thread, into the framebuffer bound there at each draw, and puts back
// every piece of GL state it changes at the end of each of its calls. Every later call must come with that context current. Returns the
// device's immediate context holding the one reference, or null with `why` saying what the
// current context lacks.
D3DGL_API ID3D11DeviceContext* attachToCurrentGlContext(std::string& why);

} // namespace d3dgl
