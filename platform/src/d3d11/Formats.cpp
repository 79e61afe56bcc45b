#include "d3d11/Formats.h"

namespace d3dgl
{

const TextureFormat* textureFormat(DXGI_FORMAT format)
{
  static const TextureFormat rgba8{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
  // Stored as RGBA; only the client-side byte order differs, so views and read-back stay BGRA.
  static const TextureFormat bgra8{GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4};
  static const TextureFormat rgba32f{GL_RGBA32F, GL_RGBA, GL_FLOAT, 16};
  static const TextureFormat rgba16f{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8};
  static const TextureFormat r32f{GL_R32F, GL_RED, GL_FLOAT, 4};
  static const TextureFormat r8{GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1};
  switch (format)
  {
  case DXGI_FORMAT_R8G8B8A8_UNORM: return &rgba8;
  case DXGI_FORMAT_B8G8R8A8_UNORM: return &bgra8;
  case DXGI_FORMAT_R32G32B32A32_FLOAT: return &rgba32f;
  case DXGI_FORMAT_R16G16B16A16_FLOAT: return &rgba16f;
  case DXGI_FORMAT_R32_FLOAT: return &r32f;
  case DXGI_FORMAT_R8_UNORM: return &r8;
  default: return nullptr;
  }
}

const VertexFormat* vertexFormat(DXGI_FORMAT format)
{
  static const VertexFormat float1{1, GL_FLOAT, false, false, 4};
  static const VertexFormat float2{2, GL_FLOAT, false, false, 8};
  static const VertexFormat float3{3, GL_FLOAT, false, false, 12};
  static const VertexFormat float4{4, GL_FLOAT, false, false, 16};
  static const VertexFormat uint1{1, GL_UNSIGNED_INT, false, true, 4};
  static const VertexFormat uint2{2, GL_UNSIGNED_INT, false, true, 8};
  static const VertexFormat uint4{4, GL_UNSIGNED_INT, false, true, 16};
  static const VertexFormat unorm4{4, GL_UNSIGNED_BYTE, true, false, 4};
  static const VertexFormat bgraUnorm4{GL_BGRA, GL_UNSIGNED_BYTE, true, false, 4};
  static const VertexFormat ubyte4{4, GL_UNSIGNED_BYTE, false, true, 4};
  switch (format)
  {
  case DXGI_FORMAT_R32_FLOAT: return &float1;
  case DXGI_FORMAT_R32G32_FLOAT: return &float2;
  case DXGI_FORMAT_R32G32B32_FLOAT: return &float3;
  case DXGI_FORMAT_R32G32B32A32_FLOAT: return &float4;
  case DXGI_FORMAT_R32_UINT: return &uint1;
  case DXGI_FORMAT_R32G32_UINT: return &uint2;
  case DXGI_FORMAT_R32G32B32A32_UINT: return &uint4;
  case DXGI_FORMAT_R8G8B8A8_UNORM: return &unorm4;
  case DXGI_FORMAT_B8G8R8A8_UNORM: return &bgraUnorm4;
  case DXGI_FORMAT_R8G8B8A8_UINT: return &ubyte4;
  default: return nullptr;
  }
}

} // namespace d3dgl
