#include "d3d11/BufferRing.h"

#include <cstring>

namespace standin
{
namespace
{
constexpr GLuint64 waitNanoseconds = 1000000000;

// Slots start where a uniform block range may start, which suits vertex fetches as well.
std::size_t slotStride(std::size_t byteWidth)
{
  GLint alignment = 0;
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
  const std::size_t step = alignment > 0 ? static_cast<std::size_t>(alignment) : 256;
  return (byteWidth + step - 1) / step * step;
}

void waitFor(GLsync& fence)
{
  if (!fence)
    return;
  // The flush lets queued work finish; a failed wait leaves nothing better to do than go on.
  while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, waitNanoseconds) == GL_TIMEOUT_EXPIRED)
  {
  }
  glDeleteSync(fence);
  fence = nullptr;
}
} // namespace

BufferRing::BufferRing(std::size_t byteWidth, bool readable, const void* initialData) : stride(slotStride(byteWidth))
{
  const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT |
                            (readable ? GL_MAP_READ_BIT : 0);
  const auto bytesInAll = static_cast<GLsizeiptr>(stride * slotCount);
  glCreateBuffers(1, &name);
  glNamedBufferStorage(name, bytesInAll, nullptr, access);
  base = static_cast<unsigned char*>(glMapNamedBufferRange(name, 0, bytesInAll, access));
  if (base && initialData)
    std::memcpy(base, initialData, byteWidth);
}

BufferRing::~BufferRing()
{
  for (GLsync& fence : fences)
    if (fence)
      glDeleteSync(fence);
  // Deleting the buffer ends its mapping.
  glDeleteBuffers(1, &name);
}

unsigned char* BufferRing::discard()
{
  if (!base)
    return nullptr;
  if (fences[current])
    glDeleteSync(fences[current]);
  fences[current] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  current = (current + 1) % slotCount;
  waitFor(fences[current]);
  return bytes();
}

} // namespace standin
