// How each DXGI format in use is stored and read by OpenGL.
#pragma once

#include <dxgiformat.h>

#include "d3d11/Gl.h"

namespace d3dgl
{

struct TextureFormat
{
  GLenum internalFormat;
  GLenum pixelFormat; // client-side layout for uploads and read-back
  GLenum pixelType;
  unsigned bytesPerPixel;
};

struct VertexFormat
{
  GLint components;
  GLenum type;
  bool normalized;
  bool integer; // read as integers by the shader (glVertexArrayAttribIFormat)
  unsigned bytes;
};

// Null for formats this platform cannot hold in a texture or feed as a vertex element.
const TextureFormat* textureFormat(DXGI_FORMAT format);
const VertexFormat* vertexFormat(DXGI_FORMAT format);

} // namespace d3dgl
