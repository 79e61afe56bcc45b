// Where a linked program takes its constant buffers and textures from. GLSL ES 3.00 cannot give a
// uniform block its binding point or a sampler its texture unit in the text, so the translator
// names them after their slots (compiler/SpirvToGlsl.h) and each program is pointed at those slots
// once it has linked: constant buffer slot i at uniform buffer binding point i, the combined sampler
// of texture unit u at unit u. The same on desktop OpenGL and OpenGL ES.
#pragma once

#include "d3d11/Gl.h"

namespace d3dgl
{

// Needs the program's context current, and leaves `program` in use there.
void assignProgramSlots(GLuint program);

} // namespace d3dgl
