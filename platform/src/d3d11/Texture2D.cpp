#include "d3d11/Texture2D.h"

#include <cstring>

#include "d3d11/Device.h"
#include "d3d11/HostStateScope.h"
#include "d3d11/Usage.h"

namespace d3dgl
{
namespace
{
constexpr UINT maxTextureSide = 16384;

// Framebuffer objects with a texture as colour attachment 0, bound for reading or drawing while
// they live; made and ended inside a HostStateScope.
class TextureFramebuffer
{
public:
  TextureFramebuffer(GLenum target, GLuint texture)
  {
    glGenFramebuffers(1, &name);
    glBindFramebuffer(target, name);
    glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    complete = glCheckFramebufferStatus(target) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~TextureFramebuffer() { glDeleteFramebuffers(1, &name); }
  TextureFramebuffer(const TextureFramebuffer&) = delete;
  TextureFramebuffer& operator=(const TextureFramebuffer&) = delete;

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
  if (desc.MipLevels != 1 || desc.ArraySize != 1 || desc.SampleDesc.Count != 1 || !textureFormat(desc.Format, features))
    return E_INVALIDARG;
  return validateUsage(desc.Usage, desc.BindFlags, desc.CPUAccessFlags, initialData);
}

Texture2D::Texture2D(Device& owner, const D3D11_TEXTURE2D_DESC& textureDesc, const D3D11_SUBRESOURCE_DATA* initialData)
  : DeviceChild("ID3D11Texture2D", owner), desc(textureDesc),
    format(*textureFormat(textureDesc.Format, owner.glFeatures()))
{
  if (desc.Usage == D3D11_USAGE_STAGING || desc.Usage == D3D11_USAGE_DYNAMIC)
    memory.assign(static_cast<std::size_t>(rowBytes()) * desc.Height, 0);
  if (desc.Usage != D3D11_USAGE_STAGING)
  {
    device.makeCurrent();
    const HostStateScope hostState(device);
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexStorage2D(GL_TEXTURE_2D, 1, format.internalFormat, static_cast<GLsizei>(desc.Width),
                   static_cast<GLsizei>(desc.Height));
  }
  if (!initialData || !initialData->pSysMem)
    return;
  const UINT pitch = initialData->SysMemPitch ? initialData->SysMemPitch : rowBytes();
  if (name)
    upload(initialData->pSysMem, pitch);
  if (!memory.empty())
    for (UINT row = 0; row < desc.Height; ++row)
      std::memcpy(memory.data() + static_cast<std::size_t>(row) * rowBytes(),
                  static_cast<const unsigned char*>(initialData->pSysMem) + static_cast<std::size_t>(row) * pitch,
                  rowBytes());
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

UINT Texture2D::rowBytes() const
{
  return desc.Width * format.bytesPerPixel;
}

void Texture2D::upload(const void* bytes, UINT rowPitch)
{
  device.makeCurrent();
  const HostStateScope hostState(device);
  glBindTexture(GL_TEXTURE_2D, name);
  const auto width = static_cast<GLsizei>(desc.Width);
  // Row pitch is in bytes and need not be a whole number of pixels: upload row by row then.
  if (rowPitch % format.bytesPerPixel == 0)
  {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPitch / format.bytesPerPixel));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, static_cast<GLsizei>(desc.Height), format.pixelFormat,
                    format.pixelType, bytes);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return;
  }
  for (UINT row = 0; row < desc.Height; ++row)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(row), width, 1, format.pixelFormat, format.pixelType,
                    static_cast<const unsigned char*>(bytes) + static_cast<std::size_t>(row) * rowPitch);
}

HRESULT Texture2D::map(UINT subresource, D3D11_MAP type, D3D11_MAPPED_SUBRESOURCE& out)
{
  if (subresource != 0 || mapped)
    return E_INVALIDARG;
  if (desc.Usage == D3D11_USAGE_STAGING)
  {
    if (!stagingMapAllowed(desc.CPUAccessFlags, type))
      return E_INVALIDARG;
  }
  else if (desc.Usage != D3D11_USAGE_DYNAMIC || type != D3D11_MAP_WRITE_DISCARD)
    return E_INVALIDARG;

  mapped = true;
  out.pData = memory.data();
  out.RowPitch = rowBytes();
  out.DepthPitch = rowBytes() * desc.Height;
  return S_OK;
}

void Texture2D::unmap(UINT subresource)
{
  if (subresource != 0 || !mapped)
    return;
  mapped = false;
  if (desc.Usage == D3D11_USAGE_DYNAMIC)
    upload(memory.data(), rowBytes());
}

bool Texture2D::sameShapeAs(const Texture2D& other) const
{
  return desc.Width == other.desc.Width && desc.Height == other.desc.Height && desc.Format == other.desc.Format;
}

void Texture2D::copyFrom(const Texture2D& source)
{
  // Direct3D never copies into immutable or dynamic resources.
  if (!sameShapeAs(source) || desc.Usage == D3D11_USAGE_IMMUTABLE || desc.Usage == D3D11_USAGE_DYNAMIC)
    return;
  if (mapped || source.mapped)
    return;
  device.makeCurrent();
  if (name && source.name)
    blitFrom(source);
  else if (name)
    upload(source.memory.data(), rowBytes());
  else if (source.name)
    readBack(source);
  else
    memory = source.memory;
}

void Texture2D::blitFrom(const Texture2D& source)
{
  const HostStateScope hostState(device);
  const TextureFramebuffer from(GL_READ_FRAMEBUFFER, source.name);
  const TextureFramebuffer to(GL_DRAW_FRAMEBUFFER, name);
  // A texture GL cannot render into cannot take a blit either; such a copy does nothing.
  if (!from.complete || !to.complete)
    return;
  // A blit would be cut by the scissor, as a copy in Direct3D is not: it is off for all the layer does.
  const auto width = static_cast<GLint>(desc.Width);
  const auto height = static_cast<GLint>(desc.Height);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void Texture2D::readBack(const Texture2D& source)
{
  const HostStateScope hostState(device);
  const TextureFramebuffer from(GL_READ_FRAMEBUFFER, source.name);
  // OpenGL ES reads back only some layouts of some formats; a read it cannot do leaves the
  // staging texture as it was.
  if (!from.complete || (device.glFeatures().es && !readableAsIs(format)))
    return;
  glReadPixels(0, 0, static_cast<GLsizei>(desc.Width), static_cast<GLsizei>(desc.Height), format.pixelFormat,
               format.pixelType, memory.data());
}

} // namespace d3dgl
