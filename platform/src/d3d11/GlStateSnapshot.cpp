#include "d3dgl/gl_state.h"

#include <cstring>

#include "d3d11/AttachedContext.h"
#include "d3d11/Gl.h"
#include "d3d11/GlSettings.h"
#include "d3d11/GlStateAccess.h"

namespace d3dgl
{
namespace
{
// A host may take a snapshot before any device of the process has taken the layer's GL functions:
// then they are taken from the current context's loader here, as a device attached to it would.
bool haveGlFunctions()
{
  if (glFunctionsLoaded())
    return true;
  std::string why;
  return AttachedContext().attach(why);
}

// The buffer binding points saved beside the program and framebuffers, each with its query.
struct BufferTarget
{
  GLenum target;
  GLenum binding;
  int GlStateSnapshot::Bindings::*field;
};
constexpr BufferTarget bufferTargets[] = {
  {GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING, &GlStateSnapshot::Bindings::arrayBuffer},
  {GL_COPY_READ_BUFFER, GL_COPY_READ_BUFFER_BINDING, &GlStateSnapshot::Bindings::copyReadBuffer},
  {GL_COPY_WRITE_BUFFER, GL_COPY_WRITE_BUFFER_BINDING, &GlStateSnapshot::Bindings::copyWriteBuffer},
  {GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING, &GlStateSnapshot::Bindings::pixelPackBuffer},
  {GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING, &GlStateSnapshot::Bindings::pixelUnpackBuffer},
};

int integer(GLenum name)
{
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

template <class Value>
bool same(const Value& a, const Value& b)
{
  return std::memcmp(&a, &b, sizeof(Value)) == 0;
}

} // namespace

GlStateSnapshot saveGlState(const GlFeatures& features)
{
  const bool desktop = !features.es;
  GlStateSnapshot state{};
  GlStateSnapshot::Bindings& bound = state.bindings;
  bound.program = integer(GL_CURRENT_PROGRAM);
  if (desktop)
    bound.programPipeline = integer(GL_PROGRAM_PIPELINE_BINDING);
  bound.vertexArray = integer(GL_VERTEX_ARRAY_BINDING);
  bound.drawFramebuffer = integer(GL_DRAW_FRAMEBUFFER_BINDING);
  bound.readFramebuffer = integer(GL_READ_FRAMEBUFFER_BINDING);
  bound.renderbuffer = integer(GL_RENDERBUFFER_BINDING);
  bound.uniformBuffer = integer(GL_UNIFORM_BUFFER_BINDING);
  for (const BufferTarget& target : bufferTargets)
    bound.*target.field = integer(target.binding);
  bound.activeTexture = integer(GL_ACTIVE_TEXTURE);

  for (GLuint index = 0; index < GlStateSnapshot::uniformBindings; ++index)
  {
    GlStateSnapshot::UniformBinding& block = state.uniformBlocks[index];
    glGetInteger64i_v(GL_UNIFORM_BUFFER_START, index, &block.start);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, index, &block.size);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_BINDING, index, &block.buffer);
  }

  // Texture bindings are read through the active unit, which is put back at the end.
  for (GLuint unit = 0; unit < GlStateSnapshot::textureUnits; ++unit)
  {
    glActiveTexture(GL_TEXTURE0 + unit);
    for (int target = 0; target < GlStateSnapshot::textureTargets; ++target)
      if (desktop || GlStateSnapshot::targets[target].es)
        state.units[unit].textures[target] = integer(GlStateSnapshot::targets[target].binding);
    state.units[unit].sampler = integer(GL_SAMPLER_BINDING);
  }
  glActiveTexture(static_cast<GLenum>(bound.activeTexture));

  for (std::size_t row = 0; row < glSettingCount; ++row)
    if (hasSetting(features, glSettings[row]))
    {
      state.settings[row] = readSetting(features, glSettings[row]);
      state.present[row] = true;
    }
  return state;
}

// Writes only what differs from the state now current: a value that a query cannot return
// exactly (a stencil reference beyond the bound framebuffer's stencil bits reads back clamped)
// is left alone unless the layer itself changed it.
void restoreGlState(const GlStateSnapshot& state, const GlFeatures& features)
{
  // What the context does not have is neither compared nor written.
  const bool desktop = !features.es;
  const GlStateSnapshot now = saveGlState(features);
  const GlStateSnapshot::Bindings& bindings = state.bindings;

  int programInUse = now.bindings.program;
  if (desktop && bindings.programPipeline != now.bindings.programPipeline)
  {
    // Mesa ignores unbinding a pipeline while a program is in use, so none is for the moment.
    if (programInUse != 0)
      glUseProgram(0);
    programInUse = 0;
    glBindProgramPipeline(static_cast<GLuint>(bindings.programPipeline));
  }
  if (bindings.program != programInUse)
    glUseProgram(static_cast<GLuint>(bindings.program));
  if (bindings.vertexArray != now.bindings.vertexArray)
    glBindVertexArray(static_cast<GLuint>(bindings.vertexArray));
  if (bindings.drawFramebuffer != now.bindings.drawFramebuffer)
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bindings.drawFramebuffer));
  if (bindings.readFramebuffer != now.bindings.readFramebuffer)
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bindings.readFramebuffer));
  if (bindings.renderbuffer != now.bindings.renderbuffer)
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(bindings.renderbuffer));

  // An indexed binding sets the generic binding point too, so that one comes after them.
  bool genericMoved = false;
  for (GLuint index = 0; index < GlStateSnapshot::uniformBindings; ++index)
  {
    const GlStateSnapshot::UniformBinding& block = state.uniformBlocks[index];
    if (same(block, now.uniformBlocks[index]))
      continue;
    const auto buffer = static_cast<GLuint>(block.buffer);
    if (buffer != 0 && block.size > 0)
      glBindBufferRange(GL_UNIFORM_BUFFER, index, buffer, static_cast<GLintptr>(block.start),
                        static_cast<GLsizeiptr>(block.size));
    else
      glBindBufferBase(GL_UNIFORM_BUFFER, index, buffer);
    genericMoved = true;
  }
  if (genericMoved || bindings.uniformBuffer != now.bindings.uniformBuffer)
    glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(bindings.uniformBuffer));
  for (const BufferTarget& target : bufferTargets)
    if (bindings.*target.field != now.bindings.*target.field)
      glBindBuffer(target.target, static_cast<GLuint>(bindings.*target.field));

  // Texture bindings are set through the active unit, which is put right at the end.
  bool activeMoved = false;
  for (GLuint unit = 0; unit < GlStateSnapshot::textureUnits; ++unit)
  {
    const GlStateSnapshot::TextureUnit& want = state.units[unit];
    const GlStateSnapshot::TextureUnit& have = now.units[unit];
    if (!same(want.textures, have.textures))
    {
      glActiveTexture(GL_TEXTURE0 + unit);
      activeMoved = true;
      for (int target = 0; target < GlStateSnapshot::textureTargets; ++target)
        if ((desktop || GlStateSnapshot::targets[target].es) && want.textures[target] != have.textures[target])
          glBindTexture(GlStateSnapshot::targets[target].target, static_cast<GLuint>(want.textures[target]));
    }
    if (want.sampler != have.sampler)
      glBindSampler(unit, static_cast<GLuint>(want.sampler));
  }
  if (activeMoved || bindings.activeTexture != now.bindings.activeTexture)
    glActiveTexture(static_cast<GLenum>(bindings.activeTexture));

  GlSettingRows differing;
  for (std::size_t row = 0; row < glSettingCount; ++row)
    differing[row] = now.present[row] && !same(state.settings[row], now.settings[row]);
  writeSettings(features, differing, state.settings);
}

GlStateSnapshot GlStateSnapshot::save()
{
  if (!haveGlFunctions())
    return {};
  const GlFeatures features = currentGlFeatures();
  return features.major ? saveGlState(features) : GlStateSnapshot{};
}

void GlStateSnapshot::restore() const
{
  if (!haveGlFunctions())
    return;
  const GlFeatures features = currentGlFeatures();
  if (features.major)
    restoreGlState(*this, features);
}

} // namespace d3dgl
