#include "d3d11/ProgramSlots.h"

#include <d3d11.h>

#include "compiler/SpirvToGlsl.h"

namespace d3dgl
{
namespace
{
// More than a pixel program can use on any GL driver (OpenGL ES 3.0 and desktop OpenGL 4.5
// guarantee 16 texture units to a fragment shader; drivers give up to 32).
constexpr GLint textureUnitsLooked = 32;
} // namespace

void assignProgramSlots(GLuint program)
{
  for (GLuint slot = 0; slot < D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT; ++slot)
  {
    const GLuint block = glGetUniformBlockIndex(program, constantBlockName(slot).c_str());
    if (block != GL_INVALID_INDEX)
      glUniformBlockBinding(program, block, slot);
  }
  // A sampler's unit is a uniform's value, which GLSL ES 3.00 sets only on the program in use.
  glUseProgram(program);
  for (GLint unit = 0; unit < textureUnitsLooked; ++unit)
  {
    const GLint location = glGetUniformLocation(program, combinedSamplerName(static_cast<unsigned>(unit)).c_str());
    if (location >= 0)
      glUniform1i(location, unit);
  }
}

} // namespace d3dgl
