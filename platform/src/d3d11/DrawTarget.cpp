#include "d3d11/DrawTarget.h"

#include "compiler/TargetOrientation.h"
#include "d3d11/Device.h"
#include "d3d11/GlSlotZero.h"
#include "d3d11/Views.h"

namespace d3dgl
{
namespace
{
GLint attachmentParameter(GLenum point, GLenum name)
{
  GLint value = 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, point, name, &value);
  return value;
}

// Rows of the image that draw buffer 0 of the bound framebuffer object writes; 0 when it writes
// none, or when the context cannot tell. Binds what it asks about: the caller's scope puts the
// host's bindings back.
GLint attachmentHeight(const GlFeatures& features)
{
  GLint attachment = GL_NONE;
  glGetIntegerv(GL_DRAW_BUFFER0, &attachment);
  if (attachment == GL_NONE)
    return 0;
  const auto point = static_cast<GLenum>(attachment);
  const GLint type = attachmentParameter(point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
  const auto name = static_cast<GLuint>(attachmentParameter(point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
  GLint height = 0;
  if (type == GL_RENDERBUFFER)
  {
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
  }
  else if (type == GL_TEXTURE)
  {
    const GLint level = attachmentParameter(point, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL);
    if (!features.es)
      glGetTextureLevelParameteriv(name, level, GL_TEXTURE_HEIGHT, &height);
    else if (features.textureLevelQueries && attachmentParameter(point, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER) == 0)
    {
      // OpenGL ES 3.0 cannot tell a texture's size; 3.1 tells it through the texture's target,
      // which for a host's window-like texture is 2D (or a cube map face).
      const auto face =
        static_cast<GLenum>(attachmentParameter(point, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE));
      glBindTexture(face ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, name);
      glGetTexLevelParameteriv(face ? face : GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    }
  }
  return height;
}

// Whether draw buffer 0 of the bound framebuffer stores sRGB-encoded colour.
bool encodesSrgb(GLuint framebuffer, const GlFeatures& features)
{
  GLint buffer = GL_NONE;
  glGetIntegerv(GL_DRAW_BUFFER0, &buffer);
  // Desktop OpenGL names the default framebuffer's colour buffers by side.
  if (framebuffer == 0 && !features.es)
    buffer = buffer == GL_FRONT ? GL_FRONT_LEFT : buffer == GL_BACK ? GL_BACK_LEFT : buffer;
  if (buffer == GL_NONE)
    return false;
  return attachmentParameter(static_cast<GLenum>(buffer), GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING) == GL_SRGB;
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
  return {framebuffer, framebuffer ? attachmentHeight(device.glFeatures()) : host->defaultFramebufferHeight(), true};
}

void useDrawTarget(const DrawTarget& target, GLuint program, const D3D11_VIEWPORT& viewport, const GlFeatures& features)
{
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
  // Direct3D writes colour as it is into a target of this kind. The layer's own targets never
  // encode sRGB, and a host's seldom does: sRGB writes, which OpenGL ES enables by default, are
  // switched off only where they would encode, as switching them makes some drivers start a new
  // pass over the framebuffer.
  if (target.bottomUp && features.srgbWriteControl && glIsEnabled(GL_FRAMEBUFFER_SRGB) &&
      encodesSrgb(target.framebuffer, features))
    glDisable(GL_FRAMEBUFFER_SRGB);
  // The programs mirror Direct3D's clip space for a top-down target, so that its rows are
  // Direct3D's and the viewport stays where Direct3D has it; a bottom-up target keeps GL's
  // orientation, takes the viewport mirrored in its height, and the pixel program counts its rows
  // back from the top.
  const float windowY =
    target.bottomUp ? static_cast<float>(target.height) - viewport.TopLeftY - viewport.Height : viewport.TopLeftY;
  const GLfloat box[4] = {viewport.TopLeftX, windowY, viewport.Width, viewport.Height};
  slotZero::setViewport(features, box);
  slotZero::setDepthRange(features, viewport.MinDepth, viewport.MaxDepth);
  if (program)
    glUniform2f(glGetUniformLocation(program, targetFlipUniform), target.bottomUp ? 1.0f : 0.0f,
                target.bottomUp ? static_cast<float>(target.height) : 0.0f);
}

} // namespace d3dgl
