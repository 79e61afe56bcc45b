/*
 * Remembers which buffer a copy target held, binds another, and rebinds the first on destruction,
 * so nested scopes unwind in order.
 */
#include "d3d11/BufferBinding.h"

namespace d3dgl
{

BufferBinding::BufferBinding(GLenum bindingTarget, GLuint buffer) : target(bindingTarget)
{
  glGetIntegerv(target == GL_COPY_READ_BUFFER ? GL_COPY_READ_BUFFER_BINDING : GL_COPY_WRITE_BUFFER_BINDING, &previous);
  glBindBuffer(target, buffer);
}

BufferBinding::~BufferBinding()
{
  glBindBuffer(target, static_cast<GLuint>(previous));
}

} // namespace d3dgl
