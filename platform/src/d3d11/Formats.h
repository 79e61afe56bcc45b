// How each DXGI format in use is stored and read by OpenGL.
#pragma once

#include <cstdint>

#include <dxgiformat.h>

#include "d3d11/Gl.h"
#include "d3d11/GlFeatures.h"

namespace d3dgl
{

struct TextureFormat
{
  GLenum internalFormat;
  GLenum pixelFormat; // client-side layout for uploads and read-back
  GLenum pixelType;
  unsigned bytesPerPixel;
  bool desktopOnly; // OpenGL ES 3.0 has no such client-side layout
};

struct VertexFormat
{
  GLint components;
  GLenum type;
  bool normalized;
  bool integer; // read as integers by the shader (glVertexAttribIPointer)
  unsigned bytes;
  bool desktopOnly; // OpenGL ES 3.0 cannot feed it
};

// Null for formats the device's context cannot hold in a texture or feed as a vertex element.
const TextureFormat* textureFormat(DXGI_FORMAT format, const GlFeatures& features);
const VertexFormat* vertexFormat(DXGI_FORMAT format, const GlFeatures& features);

// Points vertex attribute `location` at `offset` bytes into the bound array buffer, read as `format`.
void pointVertexAttribute(GLuint location, const VertexFormat& format, GLsizei stride, std::uintptr_t offset);

} // namespace d3dgl
