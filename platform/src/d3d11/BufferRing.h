// The storage of a dynamic buffer: a few copies of it ("slots") in one persistently mapped, coherent
// GL buffer. A discarding Map moves on to the next slot instead of orphaning the whole buffer, and
// waits only when the GPU may still be reading that slot; draws bind the current slot's offset.
#pragma once

#include <cstddef>

#include "d3d11/Gl.h"

namespace standin
{

class BufferRing
{
public:
  // `readable` maps the slots for reading too: the processor reads constants back from them.
  BufferRing(std::size_t byteWidth, bool readable, const void* initialData);
  ~BufferRing();
  BufferRing(const BufferRing&) = delete;
  BufferRing& operator=(const BufferRing&) = delete;

  GLuint glName() const { return name; }
  GLintptr offset() const { return static_cast<GLintptr>(current * stride); }
  // Null when the buffer could not be mapped.
  unsigned char* bytes() const { return base ? base + current * stride : nullptr; }

  // Moves to the next slot and returns it, once the commands issued before it was last left are done.
  unsigned char* discard();

private:
  static constexpr std::size_t slotCount = 3;

  GLuint name = 0;
  unsigned char* base = nullptr;
  std::size_t stride = 0;
  std::size_t current = 0;
  // Set when a slot is left: done once the GPU has finished every command that could read it.
  GLsync fences[slotCount] = {};
};

} // namespace standin
