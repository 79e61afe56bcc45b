// The storage of a dynamic buffer: copies of it ("slots"), each a GL buffer. A discarding Map
// takes a slot the GPU is done with instead of orphaning the whole buffer: the current one when
// it can, else another; slots are added while the GPU lags behind, up to a few, and only then
// does the Map wait. Slots are mapped without synchronisation (the fences are what keep the GPU
// from reading a slot being written), and draws bind the current one.
#pragma once

#include <array>
#include <cstddef>

#include "d3d11/Gl.h"

namespace d3dgl
{

class BufferRing
{
public:
  BufferRing(std::size_t byteWidth, const void* initialData);
  ~BufferRing();
  BufferRing(const BufferRing&) = delete;
  BufferRing& operator=(const BufferRing&) = delete;

  GLuint glName() const { return slots[current].name; }

  // Moves to a slot that no queued GPU command reads and maps it for writing, contents undefined;
  // null when it cannot be mapped.
  unsigned char* discard();
  void unmap();

private:
  struct Slot
  {
    GLuint name = 0;
    // Set when the slot is left: signalled once the commands that could read it are done.
    GLsync fence = nullptr;
  };
  static constexpr std::size_t maxSlots = 4;

  void addSlot(const void* initialData);

  const std::size_t byteWidth;
  std::array<Slot, maxSlots> slots;
  std::size_t slotCount = 0;
  std::size_t current = 0;
  bool mapped = false;
};

} // namespace d3dgl
