// OpenGL 4.5 core declarations for the Direct3D stand-in, straight from the system's core profile header.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
