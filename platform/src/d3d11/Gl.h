// OpenGL 4.5 core declarations for the Direct3D stand-in, straight from the system's core profile header.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

namespace standin::compatibility
{
// Capabilities and targets of a compatibility profile that still act on programmable draws; the
// core profile header does not name them.
constexpr GLenum alphaTest = 0x0BC0;
constexpr GLenum polygonStipple = 0x0B42;
constexpr GLenum clampFragmentColor = 0x891B;
} // namespace standin::compatibility
