#include "d3d11/BufferRing.h"

#include "d3d11/BufferBinding.h"

namespace d3dgl
{
namespace
{
constexpr GLuint64 waitNanoseconds = 1000000000;

// True when the GPU has done the commands before `fence` (or there is none); the fence is then
// deleted. The flush lets queued work start, so that a later check can succeed. A failed wait
// leaves nothing better to do than go on.
bool passed(GLsync& fence, GLuint64 timeout)
{
  if (!fence)
    return true;
  if (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, timeout) == GL_TIMEOUT_EXPIRED)
    return false;
  glDeleteSync(fence);
  fence = nullptr;
  return true;
}
} // namespace

BufferRing::BufferRing(std::size_t width, const void* initialData) : byteWidth(width)
{
  addSlot(initialData);
}

BufferRing::~BufferRing()
{
  for (std::size_t i = 0; i < slotCount; ++i)
  {
    if (slots[i].fence)
      glDeleteSync(slots[i].fence);
    // Deleting a buffer ends its mapping.
    glDeleteBuffers(1, &slots[i].name);
  }
}

void BufferRing::addSlot(const void* initialData)
{
  // Mutable storage: the driver need not clear it, as it does for immutable storage.
  Slot& slot = slots[slotCount++];
  glGenBuffers(1, &slot.name);
  const BufferBinding bound(GL_COPY_WRITE_BUFFER, slot.name);
  glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(byteWidth), initialData, GL_DYNAMIC_DRAW);
}

unsigned char* BufferRing::discard()
{
  if (mapped)
    return nullptr;
  GLsync& left = slots[current].fence;
  if (left)
    glDeleteSync(left);
  left = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);

  bool found = false;
  for (std::size_t step = 0; step < slotCount && !found; ++step)
  {
    const std::size_t candidate = (current + step) % slotCount;
    if (passed(slots[candidate].fence, 0))
    {
      current = candidate;
      found = true;
    }
  }
  if (!found && slotCount < maxSlots)
  {
    addSlot(nullptr);
    current = slotCount - 1;
  }
  else if (!found)
  {
    // Every slot is still in use: the one after the current was left longest ago.
    current = (current + 1) % slotCount;
    while (!passed(slots[current].fence, waitNanoseconds))
    {
    }
  }
  const BufferBinding bound(GL_COPY_WRITE_BUFFER, glName());
  void* bytes = glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(byteWidth),
                                 GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
  mapped = bytes != nullptr;
  return static_cast<unsigned char*>(bytes);
}

void BufferRing::unmap()
{
  if (!mapped)
    return;
  const BufferBinding bound(GL_COPY_WRITE_BUFFER, glName());
  glUnmapBuffer(GL_COPY_WRITE_BUFFER);
  mapped = false;
}

} // namespace d3dgl
