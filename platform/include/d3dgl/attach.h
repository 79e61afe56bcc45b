// The Direct3D 11 device for a host that draws with OpenGL or OpenGL ES and hands its add-ons no
// device, as Kodi's OpenGL and GLES renderers do on Linux. Linux only.
#pragma once

#include <string>
#include <vector>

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

// Such a device never waits at a draw for a pixel program variant (see the README): a thread of its
// own builds each one, and draws go on with the one drawn before until it is ready. This asks that
// thread ahead of time for the variants that draws with `pixelShader` after `vertexShader`, with
// each of `constants` bound at pixel-stage constant buffer slot 0, will use, most wanted first.
// Returns at once; does nothing for shaders of a headless device.
D3DGL_API void prepareProgramVariants(ID3D11VertexShader* vertexShader, ID3D11PixelShader* pixelShader,
                                      const std::vector<std::vector<unsigned char>>& constants);

// Whether such draws, with each of `constants`, would draw with their own variants now, rather than
// go on with one drawn before. The variants that are not ready are asked for first, before any
// asked for ahead, and finished ones are taken over, one a call (its program loaded); a call that
// loads one still answers false, so that no frame of the caller's pays for two loads, or for a
// load and a new picture. Asked at each frame, it lets a host hold a change until its pictures can
// be drawn. True for shaders of a headless device, which builds its variants where they are drawn.
D3DGL_API bool programVariantsReady(ID3D11VertexShader* vertexShader, ID3D11PixelShader* pixelShader,
                                    const std::vector<std::vector<unsigned char>>& constants);

} // namespace d3dgl
