#include "d3d11/GlSlotZero.h"

#include <cmath>

namespace d3dgl::slotZero
{
namespace
{
void setEnabled(GLenum capability, bool on)
{
  if (on)
    glEnable(capability);
  else
    glDisable(capability);
}

void setEnabledAtZero(GLenum capability, bool on)
{
  if (on)
    glEnablei(capability, 0);
  else
    glDisablei(capability, 0);
}
} // namespace

void setBlend(const GlFeatures& features, bool on)
{
  if (features.es)
    setEnabled(GL_BLEND, on);
  else
    setEnabledAtZero(GL_BLEND, on);
}

void setBlendFunctions(const GlFeatures& features, GLenum sourceRgb, GLenum destinationRgb, GLenum sourceAlpha,
                       GLenum destinationAlpha)
{
  if (features.es)
    glBlendFuncSeparate(sourceRgb, destinationRgb, sourceAlpha, destinationAlpha);
  else
    glBlendFuncSeparatei(0, sourceRgb, destinationRgb, sourceAlpha, destinationAlpha);
}

void setBlendEquations(const GlFeatures& features, GLenum rgb, GLenum alpha)
{
  if (features.es)
    glBlendEquationSeparate(rgb, alpha);
  else
    glBlendEquationSeparatei(0, rgb, alpha);
}

void setColorMask(const GlFeatures& features, bool red, bool green, bool blue, bool alpha)
{
  if (features.es)
    glColorMask(red, green, blue, alpha);
  else
    glColorMaski(0, red, green, blue, alpha);
}

void setScissorTest(const GlFeatures& features, bool on)
{
  if (features.es)
    setEnabled(GL_SCISSOR_TEST, on);
  else
    setEnabledAtZero(GL_SCISSOR_TEST, on);
}

void setScissorBox(const GlFeatures& features, const GLint box[4])
{
  if (features.es)
    glScissor(box[0], box[1], box[2], box[3]);
  else
    glScissorIndexedv(0, box);
}

void setViewport(const GlFeatures& features, const GLfloat box[4])
{
  if (!features.es)
  {
    glViewportIndexedfv(0, box);
    return;
  }
  const auto whole = [](GLfloat value) { return static_cast<GLint>(std::lround(value)); };
  glViewport(whole(box[0]), whole(box[1]), whole(box[2]), whole(box[3]));
}

void setDepthRange(const GlFeatures& features, GLfloat nearest, GLfloat farthest)
{
  if (features.es)
    glDepthRangef(nearest, farthest);
  else
    glDepthRangeIndexed(0, nearest, farthest);
}

GLint integer(const GlFeatures& features, GLenum name)
{
  GLint value = 0;
  if (features.es)
    glGetIntegerv(name, &value);
  else
    glGetIntegeri_v(name, 0, &value);
  return value;
}

bool enabled(const GlFeatures& features, GLenum capability)
{
  return features.es ? glIsEnabled(capability) : glIsEnabledi(capability, 0);
}

void colorMask(const GlFeatures& features, GLint mask[4])
{
  if (features.es)
    glGetIntegerv(GL_COLOR_WRITEMASK, mask);
  else
    glGetIntegeri_v(GL_COLOR_WRITEMASK, 0, mask);
}

} // namespace d3dgl::slotZero
