// One of the layer's buffers bound for the length of a scope to a copy target, which no draw
// reads, with what was bound there put back at the end. OpenGL ES has no direct state access, so
// a buffer is bound to be filled, mapped or copied, and a host's bindings must survive every call
// of the layer.
#pragma once

#include "d3d11/Gl.h"

namespace d3dgl
{

class BufferBinding
{
public:
  // `target`: GL_COPY_READ_BUFFER or GL_COPY_WRITE_BUFFER.
  BufferBinding(GLenum target, GLuint buffer);
  ~BufferBinding();
  BufferBinding(const BufferBinding&) = delete;
  BufferBinding& operator=(const BufferBinding&) = delete;

private:
  const GLenum target;
  GLint previous = 0;
};

} // namespace d3dgl
