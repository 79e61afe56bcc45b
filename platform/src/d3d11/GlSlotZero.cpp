/*
 * Sets and reads the state of slot 0, choosing by `features.es` between a plain GL call and its
 * indexed form with index 0. Reads and writes make the same choice, so a value that was read goes
 * back to the slot it came from.
 */
#include "d3d11/GlSlotZero.h"

#include <cmath>

namespace d3dgl::slotZero
{

// On desktop the capability must be one that GL keeps per index, such as GL_BLEND or
// GL_SCISSOR_TEST; others raise GL_INVALID_ENUM.
void setEnabled(const GlFeatures& features, GLenum capability, bool on)
{
  if (features.es && on)
    glEnable(capability);
  else if (features.es)
    glDisable(capability);
  else if (on)
    glEnablei(capability, 0);
  else
    glDisablei(capability, 0);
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
  // Halves round away from zero, and each component on its own: x 10.4 with width 99.6 becomes 10
  // and 100.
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

bool enabled(const GlFeatures& features, GLenum capability)
{
  return features.es ? glIsEnabled(capability) : glIsEnabledi(capability, 0);
}

// `values` needs room for all that the query returns, four for a scissor box.
void integers(const GlFeatures& features, GLenum name, GLint* values)
{
  if (features.es)
    glGetIntegerv(name, values);
  else
    glGetIntegeri_v(name, 0, values);
}

} // namespace d3dgl::slotZero
