#include "d3d11/Texture2D.h"

#include <algorithm>
#include <cstring>

#include "d3d11/HostStateScope.h"
#include "d3d11/Usage.h"

namespace d3dgl
{
namespace
{
constexpr UINT maxTextureSide = 16384;

UINT fullChainLength(UINT width, UINT height)
{
  UINT levels = 1;
  for (UINT side = std::max(width, height); side > 1; side /= 2)
    ++levels;
  return levels;
}
} // namespace

HRESULT Texture2D::validate(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* initialData)
{
  if (desc.Width == 0 || desc.Height == 0 || desc.Width > maxTextureSide || desc.Height > maxTextureSide)
    return E_INVALIDARG;
  if (desc.ArraySize != 1 || desc.SampleDesc.Count != 1 || !textureFormat(desc.Format))
    return E_INVALIDARG;
  if (desc.MipLevels > fullChainLength(desc.Width, desc.Height))
    return E_INVALIDARG;
  // Direct3D gives a dynamic texture a single level only.
  if (desc.Usage == D3D11_USAGE_DYNAMIC && desc.MipLevels != 1)
    return E_INVALIDARG;
  return validateUsage(desc.Usage, desc.BindFlags, desc.CPUAccessFlags, initialData);
}

Texture2D::Texture2D(Device& owner, const D3D11_TEXTURE2D_DESC& textureDesc, const D3D11_SUBRESOURCE_DATA* initialData)
  : DeviceChild("ID3D11Texture2D", owner), desc(textureDesc), format(*textureFormat(textureDesc.Format))
{
  levels = desc.MipLevels == 0 ? fullChainLength(desc.Width, desc.Height) : desc.MipLevels;
  mappedLevels.assign(levels, false);
  if (desc.Usage == D3D11_USAGE_STAGING || desc.Usage == D3D11_USAGE_DYNAMIC)
  {
    memoryLevels.resize(levels);
    for (UINT level = 0; level < levels; ++level)
      memoryLevels[level].assign(static_cast<std::size_t>(rowBytes(level)) * levelHeight(level), 0);
  }
  if (desc.Usage != D3D11_USAGE_STAGING)
  {
    device.makeCurrent();
    glCreateTextures(GL_TEXTURE_2D, 1, &name);
    glTextureStorage2D(name, static_cast<GLsizei>(levels), format.internalFormat, static_cast<GLsizei>(desc.Width),
                       static_cast<GLsizei>(desc.Height));
    glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  }
  if (!initialData)
    return;
  for (UINT level = 0; level < levels; ++level)
  {
    const D3D11_SUBRESOURCE_DATA& data = initialData[level];
    if (!data.pSysMem)
      continue;
    const UINT pitch = data.SysMemPitch ? data.SysMemPitch : rowBytes(level);
    if (name)
      upload(level, data.pSysMem, pitch);
    if (!memoryLevels.empty())
      for (UINT row = 0; row < levelHeight(level); ++row)
        std::memcpy(memoryLevels[level].data() + static_cast<std::size_t>(row) * rowBytes(level),
                    static_cast<const unsigned char*>(data.pSysMem) + static_cast<std::size_t>(row) * pitch,
                    rowBytes(level));
  }
}

Texture2D::~Texture2D()
{
  if (name)
  {
    device.makeCurrent();
    glDeleteTextures(1, &name);
  }
}

void Texture2D::GetType(D3D11_RESOURCE_DIMENSION* pResourceDimension)
{
  *pResourceDimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
}

bool Texture2D::answers(REFIID iid) const
{
  return iid == IID_ID3D11Texture2D || iid == IID_ID3D11Resource || iid == IID_ID3D11DeviceChild;
}

UINT Texture2D::levelWidth(UINT level) const
{
  return std::max(desc.Width >> level, 1u);
}
UINT Texture2D::levelHeight(UINT level) const
{
  return std::max(desc.Height >> level, 1u);
}
UINT Texture2D::rowBytes(UINT level) const
{
  return levelWidth(level) * format.bytesPerPixel;
}

void Texture2D::upload(UINT level, const void* bytes, UINT rowPitch)
{
  device.makeCurrent();
  const HostStateScope hostState(device);
  // Row pitch is in bytes and need not be a whole number of pixels: upload row by row then.
  if (rowPitch % format.bytesPerPixel == 0)
  {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPitch / format.bytesPerPixel));
    glTextureSubImage2D(name, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(levelWidth(level)),
                        static_cast<GLsizei>(levelHeight(level)), format.pixelFormat, format.pixelType, bytes);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return;
  }
  for (UINT row = 0; row < levelHeight(level); ++row)
    glTextureSubImage2D(name, static_cast<GLint>(level), 0, static_cast<GLint>(row),
                        static_cast<GLsizei>(levelWidth(level)), 1, format.pixelFormat, format.pixelType,
                        static_cast<const unsigned char*>(bytes) + static_cast<std::size_t>(row) * rowPitch);
}

HRESULT Texture2D::map(UINT subresource, D3D11_MAP type, D3D11_MAPPED_SUBRESOURCE& out)
{
  if (subresource >= levels || mappedLevels[subresource])
    return E_INVALIDARG;
  if (desc.Usage == D3D11_USAGE_STAGING)
  {
    if (!stagingMapAllowed(desc.CPUAccessFlags, type))
      return E_INVALIDARG;
  }
  else if (desc.Usage != D3D11_USAGE_DYNAMIC || type != D3D11_MAP_WRITE_DISCARD)
    return E_INVALIDARG;

  mappedLevels[subresource] = true;
  out.pData = memoryLevels[subresource].data();
  out.RowPitch = rowBytes(subresource);
  out.DepthPitch = rowBytes(subresource) * levelHeight(subresource);
  return S_OK;
}

void Texture2D::unmap(UINT subresource)
{
  if (subresource >= levels || !mappedLevels[subresource])
    return;
  mappedLevels[subresource] = false;
  if (desc.Usage == D3D11_USAGE_DYNAMIC)
    upload(subresource, memoryLevels[subresource].data(), rowBytes(subresource));
}

bool Texture2D::sameShapeAs(const Texture2D& other) const
{
  return desc.Width == other.desc.Width && desc.Height == other.desc.Height && desc.Format == other.desc.Format &&
         levels == other.levels;
}

void Texture2D::copyFrom(const Texture2D& source)
{
  // Direct3D never copies into immutable or dynamic resources.
  if (!sameShapeAs(source) || desc.Usage == D3D11_USAGE_IMMUTABLE || desc.Usage == D3D11_USAGE_DYNAMIC)
    return;
  device.makeCurrent();
  for (UINT level = 0; level < levels; ++level)
  {
    if (mappedLevels[level] || source.mappedLevels[level])
      continue;
    if (name && source.name)
      glCopyImageSubData(source.name, GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, 0, name, GL_TEXTURE_2D,
                         static_cast<GLint>(level), 0, 0, 0, static_cast<GLsizei>(levelWidth(level)),
                         static_cast<GLsizei>(levelHeight(level)), 1);
    else if (name)
      upload(level, source.memoryLevels[level].data(), rowBytes(level));
    else if (source.name)
    {
      const HostStateScope hostState(device);
      glGetTextureImage(source.name, static_cast<GLint>(level), format.pixelFormat, format.pixelType,
                        static_cast<GLsizei>(memoryLevels[level].size()), memoryLevels[level].data());
    }
    else
      memoryLevels[level] = source.memoryLevels[level];
  }
}

} // namespace d3dgl
