/*
 * Keeps a buffer's bytes where its usage calls for them: processor memory for staging, a ring of
 * slots for dynamic, one GL buffer for the rest. The constructor has no way to refuse a
 * descriptor, so validate has to pass first. map hands out a pointer and unmap publishes what was
 * written through it; for a dynamic constant buffer the writes land in constantShadow and reach
 * the GL slot at unmap. copyFrom picks its route by which sides have a GL name, then brings
 * constantShadow in line.
 */
#include "d3d11/Buffer.h"

#include "ComObject.h"
#include "d3d11/BufferBinding.h"
#include "d3d11/Usage.h"

#include <cstring>

namespace d3dgl
{
namespace
{
// Direct3D's limit on a constant buffer: 4096 registers of 16 bytes.
constexpr UINT maxConstantBufferBytes = 4096 * 16;

// Copies a GL buffer's first `size` bytes into processor memory.
void readBack(GLuint buffer, std::size_t size, unsigned char* to)
{
  const BufferBinding bound(GL_COPY_READ_BUFFER, buffer);
  // When the mapping fails, `to` keeps the bytes it had.
  if (const void* bytes = glMapBufferRange(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT))
  {
    std::memcpy(to, bytes, size);
    glUnmapBuffer(GL_COPY_READ_BUFFER);
  }
}
} // namespace

HRESULT Buffer::validate(const D3D11_BUFFER_DESC& desc, const D3D11_SUBRESOURCE_DATA* initialData)
{
  if (desc.ByteWidth == 0)
    return E_INVALIDARG;
  // A constant buffer must fill whole 16-byte registers: 32 bytes pass, 20 are refused (20 % 16 =
  // 4), and so are 65552, one register over the limit of 65536.
  if ((desc.BindFlags & D3D11_BIND_CONSTANT_BUFFER) &&
      (desc.ByteWidth % 16 != 0 || desc.ByteWidth > maxConstantBufferBytes))
    return E_INVALIDARG;
  return validateUsage(desc.Usage, desc.BindFlags, desc.CPUAccessFlags, initialData);
}

Buffer::Buffer(Device& owner, const D3D11_BUFFER_DESC& bufferDesc, const D3D11_SUBRESOURCE_DATA* initialData)
  : DeviceChild("ID3D11Buffer", owner), desc(bufferDesc)
{
  const void* bytes = initialData ? initialData->pSysMem : nullptr;
  // A staging buffer makes no GL call and leaves both `name` and `ring` unset; copyFrom and the
  // destructor tell it apart by that.
  if (desc.Usage == D3D11_USAGE_STAGING)
  {
    stagingBytes.assign(desc.ByteWidth, 0);
    if (bytes)
      std::memcpy(stagingBytes.data(), bytes, desc.ByteWidth);
    return;
  }
  // Filled for dynamic and other constant buffers alike, with zeros when there is no initial data.
  // Its being non-empty marks a constant buffer from here on.
  if (desc.BindFlags & D3D11_BIND_CONSTANT_BUFFER)
  {
    constantShadow.assign(desc.ByteWidth, 0);
    if (bytes)
      std::memcpy(constantShadow.data(), bytes, desc.ByteWidth);
  }
  device.makeCurrent();
  if (desc.Usage == D3D11_USAGE_DYNAMIC)
  {
    ring = std::make_unique<BufferRing>(desc.ByteWidth, bytes);
    return;
  }
  glGenBuffers(1, &name);
  const BufferBinding bound(GL_COPY_WRITE_BUFFER, name);
  glBufferData(GL_COPY_WRITE_BUFFER, desc.ByteWidth, bytes,
               desc.Usage == D3D11_USAGE_DEFAULT ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

Buffer::~Buffer()
{
  if (ring || name)
  {
    device.makeCurrent();
    ring.reset();
    glDeleteBuffers(1, &name);
  }
}

void Buffer::GetType(D3D11_RESOURCE_DIMENSION* pResourceDimension)
{
  *pResourceDimension = D3D11_RESOURCE_DIMENSION_BUFFER;
}

bool Buffer::answers(REFIID iid) const
{
  return iid == IID_ID3D11Buffer || iid == IID_ID3D11Resource || iid == IID_ID3D11DeviceChild;
}

HRESULT Buffer::map(D3D11_MAP type, D3D11_MAPPED_SUBRESOURCE& out)
{
  if (mapped)
    return E_INVALIDARG;
  void* pointer = nullptr;
  if (desc.Usage == D3D11_USAGE_STAGING)
  {
    if (!stagingMapAllowed(desc.CPUAccessFlags, type))
      return E_INVALIDARG;
    pointer = stagingBytes.data();
  }
  // A dynamic buffer is written whole each time: a Map that keeps its contents is refused.
  else if (desc.Usage == D3D11_USAGE_DYNAMIC && type == D3D11_MAP_WRITE_DISCARD)
  {
    device.makeCurrent();
    // A failed discard returns before `mapped` is set, so the caller may try Map again and owes no
    // Unmap.
    slotBytes = ring->discard();
    if (!slotBytes)
      return E_OUTOFMEMORY;
    // Constants are written to processor memory first, where draws read them back.
    pointer = constantShadow.empty() ? slotBytes : constantShadow.data();
  }
  else
    return E_INVALIDARG;

  mapped = true;
  out.pData = pointer;
  out.RowPitch = desc.ByteWidth;
  out.DepthPitch = desc.ByteWidth;
  return S_OK;
}

void Buffer::unmap()
{
  if (!mapped)
    return;
  mapped = false;
  if (!ring)
    return;
  if (!constantShadow.empty())
  {
    // The slot must be filled before ring->unmap(), which ends the mapping that slotBytes points
    // into.
    std::memcpy(slotBytes, constantShadow.data(), constantShadow.size());
    reportConstants(this, constantShadow.data(), desc.ByteWidth);
  }
  device.makeCurrent();
  ring->unmap();
  slotBytes = nullptr;
}

void Buffer::copyFrom(const Buffer& source)
{
  // Direct3D never copies into dynamic resources (nor immutable ones, which the caller checks).
  if (desc.ByteWidth != source.desc.ByteWidth || mapped || source.mapped || ring)
    return;
  device.makeCurrent();
  const GLuint sourceName = source.glName();
  // GL name 0 means staging, which gives four routes: GL to GL, staging to GL, GL to staging and
  // staging to staging. A dynamic source gives the name of its current slot.
  if (name && sourceName)
  {
    const BufferBinding from(GL_COPY_READ_BUFFER, sourceName);
    const BufferBinding to(GL_COPY_WRITE_BUFFER, name);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, desc.ByteWidth);
  }
  else if (name)
  {
    const BufferBinding to(GL_COPY_WRITE_BUFFER, name);
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, desc.ByteWidth, source.stagingBytes.data());
  }
  else if (sourceName)
    readBack(sourceName, desc.ByteWidth, stagingBytes.data());
  else
    stagingBytes = source.stagingBytes;
  // Constants come from the processor's copy of the source where there is one.
  if (constantShadow.empty())
    return;
  // Reading back from GL is the last resort, for a source that is neither a constant nor a staging
  // buffer. It reads this buffer's own storage, which holds the new bytes by now.
  if (!source.constantShadow.empty())
    constantShadow = source.constantShadow;
  else if (!source.stagingBytes.empty())
    constantShadow = source.stagingBytes;
  else
    readBack(name, desc.ByteWidth, constantShadow.data());
}

} // namespace d3dgl
