/*
 * Translates DXGI formats into the enums, sizes and flags that GL calls take, and sets up vertex
 * attributes from them. Both lookups pick an entry from function-local constants and pass it
 * through one filter, which turns desktop-only entries into null on OpenGL ES. The entries are
 * static, so a returned pointer stays valid for the process and nobody frees it.
 */
#include "d3d11/Formats.h"

namespace d3dgl
{

namespace
{
// Returns the address of its argument, so it must be given a static entry: a temporary would leave
// the caller a dangling pointer.
template <class Format>
const Format* forContext(const Format& format, const GlFeatures& features)
{
  return format.desktopOnly && features.es ? nullptr : &format;
}
} // namespace

const TextureFormat* textureFormat(DXGI_FORMAT format, const GlFeatures& features)
{
  static const TextureFormat rgba8{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false};
  // Stored as RGBA; only the client-side byte order differs, so views and read-back stay BGRA.
  static const TextureFormat bgra8{GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, true};
  // Sizes are channels times bytes per channel: 4 x 4 = 16 here, so a tightly packed row of 256
  // pixels takes 4096 bytes.
  static const TextureFormat rgba32f{GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false};
  static const TextureFormat rgba16f{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false};
  static const TextureFormat r32f{GL_R32F, GL_RED, GL_FLOAT, 4, false};
  static const TextureFormat r8{GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false};
  const auto found = [&features](const TextureFormat& texture) { return forContext(texture, features); };
  switch (format)
  {
  case DXGI_FORMAT_R8G8B8A8_UNORM: return found(rgba8);
  case DXGI_FORMAT_B8G8R8A8_UNORM: return found(bgra8);
  case DXGI_FORMAT_R32G32B32A32_FLOAT: return found(rgba32f);
  case DXGI_FORMAT_R16G16B16A16_FLOAT: return found(rgba16f);
  case DXGI_FORMAT_R32_FLOAT: return found(r32f);
  case DXGI_FORMAT_R8_UNORM: return found(r8);
  default: return nullptr;
  }
}

const VertexFormat* vertexFormat(DXGI_FORMAT format, const GlFeatures& features)
{
  static const VertexFormat float1{1, GL_FLOAT, false, false, 4, false};
  static const VertexFormat float2{2, GL_FLOAT, false, false, 8, false};
  static const VertexFormat float3{3, GL_FLOAT, false, false, 12, false};
  static const VertexFormat float4{4, GL_FLOAT, false, false, 16, false};
  static const VertexFormat uint1{1, GL_UNSIGNED_INT, false, true, 4, false};
  static const VertexFormat uint2{2, GL_UNSIGNED_INT, false, true, 8, false};
  static const VertexFormat uint4{4, GL_UNSIGNED_INT, false, true, 16, false};
  // A stored byte of 255 reaches the shader as 1.0 through this entry, but as the integer 255
  // through ubyte4.
  static const VertexFormat unorm4{4, GL_UNSIGNED_BYTE, true, false, 4, false};
  // GL_BGRA stands in the size argument, so `components` is no count here; GL accepts it only with
  // normalized data.
  static const VertexFormat bgraUnorm4{GL_BGRA, GL_UNSIGNED_BYTE, true, false, 4, true};
  static const VertexFormat ubyte4{4, GL_UNSIGNED_BYTE, false, true, 4, false};
  const auto found = [&features](const VertexFormat& vertex) { return forContext(vertex, features); };
  switch (format)
  {
  case DXGI_FORMAT_R32_FLOAT: return found(float1);
  case DXGI_FORMAT_R32G32_FLOAT: return found(float2);
  case DXGI_FORMAT_R32G32B32_FLOAT: return found(float3);
  case DXGI_FORMAT_R32G32B32A32_FLOAT: return found(float4);
  case DXGI_FORMAT_R32_UINT: return found(uint1);
  case DXGI_FORMAT_R32G32_UINT: return found(uint2);
  case DXGI_FORMAT_R32G32B32A32_UINT: return found(uint4);
  case DXGI_FORMAT_R8G8B8A8_UNORM: return found(unorm4);
  case DXGI_FORMAT_B8G8R8A8_UNORM: return found(bgraUnorm4);
  case DXGI_FORMAT_R8G8B8A8_UINT: return found(ubyte4);
  default: return nullptr;
  }
}

void pointVertexAttribute(GLuint location, const VertexFormat& format, GLsizei stride, std::uintptr_t offset)
{
  const auto* at = reinterpret_cast<const void*>(offset);
  if (format.integer)
    glVertexAttribIPointer(location, format.components, format.type, stride, at);
  else
    glVertexAttribPointer(location, format.components, format.type, format.normalized ? GL_TRUE : GL_FALSE, stride,
                          at);
}

} // namespace d3dgl
