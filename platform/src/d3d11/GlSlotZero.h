// The state of draw buffer 0 and viewport 0, the only ones the layer draws with. Desktop OpenGL
// sets them through its indexed calls, so that a host's other draw buffers and viewports keep
// theirs; OpenGL ES 3.0 has one viewport and one set of blend state for all draw buffers, and
// takes the plain calls.
#pragma once

#include "d3d11/Gl.h"
#include "d3d11/GlFeatures.h"

namespace d3dgl::slotZero
{

// Blending or the scissor test.
void setEnabled(const GlFeatures& features, GLenum capability, bool on);
void setBlendFunctions(const GlFeatures& features, GLenum sourceRgb, GLenum destinationRgb, GLenum sourceAlpha,
                       GLenum destinationAlpha);
void setBlendEquations(const GlFeatures& features, GLenum rgb, GLenum alpha);
void setColorMask(const GlFeatures& features, bool red, bool green, bool blue, bool alpha);
void setScissorBox(const GlFeatures& features, const GLint box[4]);
// OpenGL ES takes whole pixels: a viewport between them is rounded to the nearest.
void setViewport(const GlFeatures& features, const GLfloat box[4]);
void setDepthRange(const GlFeatures& features, GLfloat nearest, GLfloat farthest);

// Reads of the same state.
bool enabled(const GlFeatures& features, GLenum capability);
void integers(const GlFeatures& features, GLenum name, GLint* values);

} // namespace d3dgl::slotZero
