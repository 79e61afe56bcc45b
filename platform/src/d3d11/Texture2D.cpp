#include "d3d11/Texture2D.h"

#include <algorithm>
#include <cstring>

#include "d3d11/Device.h"
#include "d3d11/GlSlotZero.h"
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

// Framebuffer objects with one texture level as colour attachment 0, bound for reading or drawing
// while they live; made and ended inside a HostStateScope.
class LevelFramebuffer
{
public:
  LevelFramebuffer(GLenum target, GLuint texture, UINT level)
  {
    glGenFramebuffers(1, &name);
    glBindFramebuffer(target, name);
    glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, static_cast<GLint>(level));
    complete = glCheckFramebufferStatus(target) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~LevelFramebuffer() { glDeleteFramebuffers(1, &name); }
  LevelFramebuffer(const LevelFramebuffer&) = delete;
  LevelFramebuffer& operator=(const LevelFramebuffer&) = delete;

  bool complete = false;

private:
  GLuint name = 0;
};

// Whether OpenGL ES reads the bound read framebuffer back in the format's own layout: RGBA bytes
// or floats always, another layout where the implementation offers it for that framebuffer.
bool readableAsIs(const TextureFormat& format)
{
  if (format.pixelFormat == GL_RGBA && (format.pixelType == GL_UNSIGNED_BYTE || format.pixelType == GL_FLOAT))
    return true;
  GLint offeredFormat = 0;
  GLint offeredType = 0;
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &offeredFormat);
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &offeredType);
  return static_cast<GLenum>(offeredFormat) == format.pixelFormat &&
         static_cast<GLenum>(offeredType) == format.pixelType;
}
} // namespace

HRESULT Texture2D::validate(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            const GlFeatures& features)
{
  if (desc.Width == 0 || desc.Height == 0 || desc.Width > maxTextureSide || desc.Height > maxTextureSide)
    return E_INVALIDARG;
  if (desc.ArraySize != 1 || desc.SampleDesc.Count != 1 || !textureFormat(desc.Format, features))
    return E_INVALIDARG;
  if (desc.MipLevels > fullChainLength(desc.Width, desc.Height))
    return E_INVALIDARG;
  // Direct3D gives a dynamic texture a single level only.
  if (desc.Usage == D3D11_USAGE_DYNAMIC && desc.MipLevels != 1)
    return E_INVALIDARG;
  return validateUsage(desc.Usage, desc.BindFlags, desc.CPUAccessFlags, initialData);
}

Texture2D::Texture2D(Device& owner, const D3D11_TEXTURE2D_DESC& textureDesc, const D3D11_SUBRESOURCE_DATA* initialData)
  : DeviceChild("ID3D11Texture2D", owner), desc(textureDesc),
    format(*textureFormat(textureDesc.Format, owner.glFeatures()))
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
    const HostStateScope hostState(device);
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexStorage2D(GL_TEXTURE_2D, static_cast<GLsizei>(levels), format.internalFormat, static_cast<GLsizei>(desc.Width),
                   static_cast<GLsizei>(desc.Height));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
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
  glBindTexture(GL_TEXTURE_2D, name);
  // Row pitch is in bytes and need not be a whole number of pixels: upload row by row then.
  if (rowPitch % format.bytesPerPixel == 0)
  {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPitch / format.bytesPerPixel));
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(levelWidth(level)),
                    static_cast<GLsizei>(levelHeight(level)), format.pixelFormat, format.pixelType, bytes);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return;
  }
  for (UINT row = 0; row < levelHeight(level); ++row)
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, static_cast<GLint>(row),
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
      blitFrom(source, level);
    else if (name)
      upload(level, source.memoryLevels[level].data(), rowBytes(level));
    else if (source.name)
      readBack(source, level);
    else
      memoryLevels[level] = source.memoryLevels[level];
  }
}

void Texture2D::blitFrom(const Texture2D& source, UINT level)
{
  const HostStateScope hostState(device);
  const LevelFramebuffer from(GL_READ_FRAMEBUFFER, source.name, level);
  const LevelFramebuffer to(GL_DRAW_FRAMEBUFFER, name, level);
  // A level GL cannot render into cannot take a blit either; such a copy does nothing.
  if (!from.complete || !to.complete)
    return;
  // A blit is cut by the scissor, as a copy in Direct3D is not.
  slotZero::setScissorTest(device.glFeatures(), false);
  const auto width = static_cast<GLint>(levelWidth(level));
  const auto height = static_cast<GLint>(levelHeight(level));
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void Texture2D::readBack(const Texture2D& source, UINT level)
{
  const HostStateScope hostState(device);
  const LevelFramebuffer from(GL_READ_FRAMEBUFFER, source.name, level);
  // OpenGL ES reads back only some layouts of some formats; a read it cannot do leaves the
  // staging texture as it was.
  if (!from.complete || (device.glFeatures().es && !readableAsIs(format)))
    return;
  glReadPixels(0, 0, static_cast<GLsizei>(levelWidth(level)), static_cast<GLsizei>(levelHeight(level)),
               format.pixelFormat, format.pixelType, memoryLevels[level].data());
}

} // namespace d3dgl
