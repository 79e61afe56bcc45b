// Direct3D's rules for how a resource may be used and reached from the processor, the same for
// buffers and textures.
#pragma once

#include <d3d11.h>

namespace d3dgl
{

inline HRESULT validateUsage(D3D11_USAGE usage, UINT bindFlags, UINT cpuAccessFlags,
                             const D3D11_SUBRESOURCE_DATA* initialData)
{
  switch (usage)
  {
  case D3D11_USAGE_DEFAULT: return cpuAccessFlags == 0 ? S_OK : E_INVALIDARG;
  case D3D11_USAGE_IMMUTABLE: return cpuAccessFlags == 0 && initialData && initialData->pSysMem ? S_OK : E_INVALIDARG;
  case D3D11_USAGE_DYNAMIC: return cpuAccessFlags == D3D11_CPU_ACCESS_WRITE ? S_OK : E_INVALIDARG;
  case D3D11_USAGE_STAGING: return bindFlags == 0 && cpuAccessFlags != 0 ? S_OK : E_INVALIDARG;
  }
  return E_INVALIDARG;
}

// Whether a staging resource with these processor access flags may be mapped this way; the
// discarding kinds of Map are for dynamic resources only.
inline bool stagingMapAllowed(UINT cpuAccessFlags, D3D11_MAP type)
{
  const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
  const bool writes = type != D3D11_MAP_READ;
  return (!reads || (cpuAccessFlags & D3D11_CPU_ACCESS_READ)) &&
         (!writes || (cpuAccessFlags & D3D11_CPU_ACCESS_WRITE)) && type != D3D11_MAP_WRITE_DISCARD &&
         type != D3D11_MAP_WRITE_NO_OVERWRITE;
}

} // namespace d3dgl
