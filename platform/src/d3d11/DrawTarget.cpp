#include "d3d11/DrawTarget.h"

#include "compiler/TargetOrientation.h"
#include "d3d11/Device.h"
#include "d3d11/Views.h"

namespace d3dgl
{
namespace
{
// Rows of the image that draw buffer 0 of a framebuffer object writes; 0 when it writes none.
GLint attachmentHeight(GLuint framebuffer)
{
  GLint attachment = GL_NONE;
  glGetIntegerv(GL_DRAW_BUFFER0, &attachment);
  if (attachment == GL_NONE)
    return 0;
  const auto point = static_cast<GLenum>(attachment);
  GLint type = GL_NONE;
  GLint name = 0;
  glGetNamedFramebufferAttachmentParameteriv(framebuffer, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  glGetNamedFramebufferAttachmentParameteriv(framebuffer, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  GLint height = 0;
  if (type == GL_RENDERBUFFER)
    glGetNamedRenderbufferParameteriv(static_cast<GLuint>(name), GL_RENDERBUFFER_HEIGHT, &height);
  else if (type == GL_TEXTURE)
  {
    GLint level = 0;
    glGetNamedFramebufferAttachmentParameteriv(framebuffer, point, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
    glGetTextureLevelParameteriv(static_cast<GLuint>(name), level, GL_TEXTURE_HEIGHT, &height);
  }
  return height;
}
} // namespace

DrawTarget findDrawTarget(const Device& device, const RenderTargetView* view)
{
  if (view)
    return {view->framebuffer(), static_cast<GLint>(view->viewed().description().Height), false};
  const AttachedContext* host = device.hostContext();
  if (!host)
    return {};
  // A framebuffer GL cannot draw into (the missing default one of a surfaceless context, or an
  // incomplete object) makes the draw fail with an error: such a draw lands nowhere instead.
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    return {};
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  const auto framebuffer = static_cast<GLuint>(bound);
  return {framebuffer, framebuffer ? attachmentHeight(framebuffer) : host->defaultFramebufferHeight(), true};
}

void useDrawTarget(const DrawTarget& target, GLuint program, const D3D11_VIEWPORT& viewport)
{
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
  // The programs mirror Direct3D's clip space for a top-down target, so that its rows are
  // Direct3D's and the viewport stays where Direct3D has it; a bottom-up target keeps GL's
  // orientation, takes the viewport mirrored in its height, and the pixel program counts its rows
  // back from the top.
  const float windowY =
    target.bottomUp ? static_cast<float>(target.height) - viewport.TopLeftY - viewport.Height : viewport.TopLeftY;
  glViewportIndexedf(0, viewport.TopLeftX, windowY, viewport.Width, viewport.Height);
  glDepthRangeIndexed(0, viewport.MinDepth, viewport.MaxDepth);
  glUniform2f(glGetUniformLocation(program, targetFlipUniform), target.bottomUp ? 1.0f : 0.0f,
              target.bottomUp ? static_cast<float>(target.height) : 0.0f);
}

} // namespace d3dgl
