#include "d3dgl/gl_state.h"

#include <cstdint>
#include <cstring>

#include "d3d11/AttachedContext.h"
#include "d3d11/Gl.h"
#include "d3d11/GlPixelStore.h"
#include "d3d11/GlSlotZero.h"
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

struct TextureTarget
{
  GLenum target;
  GLenum binding;
  bool es; // OpenGL ES 3.0 has it
};
constexpr TextureTarget targets[GlStateSnapshot::textureTargets] = {
  {GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D, false},
  {GL_TEXTURE_1D_ARRAY, GL_TEXTURE_BINDING_1D_ARRAY, false},
  {GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D, true},
  {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BINDING_2D_ARRAY, true},
  {GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_BINDING_2D_MULTISAMPLE, false},
  {GL_TEXTURE_2D_MULTISAMPLE_ARRAY, GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY, false},
  {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D, true},
  {GL_TEXTURE_BUFFER, GL_TEXTURE_BINDING_BUFFER, false},
  {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP, true},
  {GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BINDING_CUBE_MAP_ARRAY, false},
  {GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE, false},
};
static_assert(targets[GlStateSnapshot::texture2dTarget].target == GL_TEXTURE_2D);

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

// A 32-bit mask as its bit pattern: read as a 32-bit integer, one with the top bit set would come
// back clamped to the largest positive value.
int mask(GLenum name)
{
  GLint64 value = 0;
  glGetInteger64v(name, &value);
  return static_cast<int>(static_cast<std::uint32_t>(value));
}

int enabled(GLenum capability)
{
  return glIsEnabled(capability);
}

template <class Value>
bool same(const Value& a, const Value& b)
{
  return std::memcmp(&a, &b, sizeof(Value)) == 0;
}

void updateEnabled(GLenum capability, int want, int now)
{
  if (want == now)
    return;
  if (want)
    glEnable(capability);
  else
    glDisable(capability);
}

GlStateSnapshot::PixelStore savePixelStore(bool unpack, bool es)
{
  GlStateSnapshot::PixelStore store{};
  for (const PixelStoreParameter& parameter : pixelStoreParameters)
    if (const GLenum name = parameter.name(unpack, es))
      store.*parameter.field = integer(name);
  return store;
}

void updatePixelStore(bool unpack, bool es, const GlStateSnapshot::PixelStore& want,
                      const GlStateSnapshot::PixelStore& now)
{
  for (const PixelStoreParameter& parameter : pixelStoreParameters)
  {
    const GLenum name = parameter.name(unpack, es);
    if (name && want.*parameter.field != now.*parameter.field)
      glPixelStorei(name, want.*parameter.field);
  }
}

GlStateSnapshot::StencilFace saveStencilFace(bool back)
{
  return {integer(back ? GL_STENCIL_BACK_FUNC : GL_STENCIL_FUNC),
          integer(back ? GL_STENCIL_BACK_REF : GL_STENCIL_REF),
          mask(back ? GL_STENCIL_BACK_VALUE_MASK : GL_STENCIL_VALUE_MASK),
          integer(back ? GL_STENCIL_BACK_FAIL : GL_STENCIL_FAIL),
          integer(back ? GL_STENCIL_BACK_PASS_DEPTH_FAIL : GL_STENCIL_PASS_DEPTH_FAIL),
          integer(back ? GL_STENCIL_BACK_PASS_DEPTH_PASS : GL_STENCIL_PASS_DEPTH_PASS),
          mask(back ? GL_STENCIL_BACK_WRITEMASK : GL_STENCIL_WRITEMASK)};
}

void updateStencilFace(GLenum face, const GlStateSnapshot::StencilFace& want, const GlStateSnapshot::StencilFace& now)
{
  if (want.func != now.func || want.reference != now.reference || want.valueMask != now.valueMask)
    glStencilFuncSeparate(face, static_cast<GLenum>(want.func), want.reference, static_cast<GLuint>(want.valueMask));
  if (want.fail != now.fail || want.depthFail != now.depthFail || want.depthPass != now.depthPass)
    glStencilOpSeparate(face, static_cast<GLenum>(want.fail), static_cast<GLenum>(want.depthFail),
                        static_cast<GLenum>(want.depthPass));
  if (want.writeMask != now.writeMask)
    glStencilMaskSeparate(face, static_cast<GLuint>(want.writeMask));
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
      if (desktop || targets[target].es)
        state.units[unit].textures[target] = integer(targets[target].binding);
    state.units[unit].sampler = integer(GL_SAMPLER_BINDING);
  }
  glActiveTexture(static_cast<GLenum>(bound.activeTexture));

  // The plain queries of the viewport, its depth range and the scissor give index 0.
  GlStateSnapshot::Viewport& viewport = state.viewport;
  glGetFloatv(GL_DEPTH_RANGE, viewport.depthRange);
  glGetFloatv(GL_VIEWPORT, viewport.box);
  if (features.clipControl)
  {
    viewport.clipOrigin = integer(GL_CLIP_ORIGIN);
    viewport.clipDepthMode = integer(GL_CLIP_DEPTH_MODE);
  }

  GlStateSnapshot::Rasterizer& raster = state.rasterizer;
  // Front and back: the two differ only in a compatibility profile.
  if (desktop)
    glGetIntegerv(GL_POLYGON_MODE, raster.polygonMode);
  raster.cullFace = enabled(GL_CULL_FACE);
  raster.cullFaceMode = integer(GL_CULL_FACE_MODE);
  raster.frontFace = integer(GL_FRONT_FACE);
  if (features.depthClamp)
    raster.depthClamp = enabled(GL_DEPTH_CLAMP);
  raster.polygonOffsetFill = enabled(GL_POLYGON_OFFSET_FILL);
  glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &raster.polygonOffsetFactor);
  glGetFloatv(GL_POLYGON_OFFSET_UNITS, &raster.polygonOffsetUnits);
  raster.scissorTest = enabled(GL_SCISSOR_TEST);
  glGetIntegerv(GL_SCISSOR_BOX, raster.scissorBox);
  raster.rasterizerDiscard = enabled(GL_RASTERIZER_DISCARD);
  if (features.clipDistances)
    for (int i = 0; i < GlStateSnapshot::clipDistances; ++i)
      raster.clipDistance[i] = enabled(GL_CLIP_DISTANCE0 + i);
  raster.primitiveRestartFixedIndex = enabled(GL_PRIMITIVE_RESTART_FIXED_INDEX);
  if (desktop)
  {
    raster.provokingVertex = integer(GL_PROVOKING_VERTEX);
    raster.primitiveRestart = enabled(GL_PRIMITIVE_RESTART);
    raster.polygonSmooth = enabled(GL_POLYGON_SMOOTH);
  }

  GlStateSnapshot::Multisample& multisample = state.multisample;
  if (features.sampleMask)
    multisample.sampleMask = enabled(GL_SAMPLE_MASK);
  multisample.sampleCoverage = enabled(GL_SAMPLE_COVERAGE);
  multisample.sampleAlphaToCoverage = enabled(GL_SAMPLE_ALPHA_TO_COVERAGE);
  if (desktop)
  {
    multisample.multisample = enabled(GL_MULTISAMPLE);
    multisample.sampleAlphaToOne = enabled(GL_SAMPLE_ALPHA_TO_ONE);
  }

  GlStateSnapshot::Output& output = state.output;
  output.blend = slotZero::enabled(features, GL_BLEND);
  output.blendSrcRgb = slotZero::integer(features, GL_BLEND_SRC_RGB);
  output.blendDstRgb = slotZero::integer(features, GL_BLEND_DST_RGB);
  output.blendSrcAlpha = slotZero::integer(features, GL_BLEND_SRC_ALPHA);
  output.blendDstAlpha = slotZero::integer(features, GL_BLEND_DST_ALPHA);
  output.blendEquationRgb = slotZero::integer(features, GL_BLEND_EQUATION_RGB);
  output.blendEquationAlpha = slotZero::integer(features, GL_BLEND_EQUATION_ALPHA);
  glGetFloatv(GL_BLEND_COLOR, output.blendColor);
  slotZero::colorMask(features, output.colorWriteMask);
  if (desktop)
    output.colorLogicOp = enabled(GL_COLOR_LOGIC_OP);
  if (features.srgbWriteControl)
    output.framebufferSrgb = enabled(GL_FRAMEBUFFER_SRGB);
  output.dither = enabled(GL_DITHER);

  state.depth = {enabled(GL_DEPTH_TEST), integer(GL_DEPTH_WRITEMASK), integer(GL_DEPTH_FUNC)};
  state.stencil = {enabled(GL_STENCIL_TEST), saveStencilFace(false), saveStencilFace(true)};
  if (features.compatibility)
    state.compatibility = {enabled(compatibility::alphaTest), enabled(compatibility::polygonStipple),
                           integer(compatibility::clampFragmentColor)};
  state.pack = savePixelStore(false, features.es);
  state.unpack = savePixelStore(true, features.es);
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
        if ((desktop || targets[target].es) && want.textures[target] != have.textures[target])
          glBindTexture(targets[target].target, static_cast<GLuint>(want.textures[target]));
    }
    if (want.sampler != have.sampler)
      glBindSampler(unit, static_cast<GLuint>(want.sampler));
  }
  if (activeMoved || bindings.activeTexture != now.bindings.activeTexture)
    glActiveTexture(static_cast<GLenum>(bindings.activeTexture));

  const GlStateSnapshot::Viewport& viewport = state.viewport;
  if (!same(viewport.depthRange, now.viewport.depthRange))
    slotZero::setDepthRange(features, viewport.depthRange[0], viewport.depthRange[1]);
  if (!same(viewport.box, now.viewport.box))
    slotZero::setViewport(features, viewport.box);
  if (features.clipControl &&
      (viewport.clipOrigin != now.viewport.clipOrigin || viewport.clipDepthMode != now.viewport.clipDepthMode))
    glClipControl(static_cast<GLenum>(viewport.clipOrigin), static_cast<GLenum>(viewport.clipDepthMode));

  const GlStateSnapshot::Rasterizer& raster = state.rasterizer;
  if (desktop && !same(raster.polygonMode, now.rasterizer.polygonMode))
  {
    // Front and back differ only in a compatibility profile, where each face can be set alone.
    if (raster.polygonMode[0] == raster.polygonMode[1])
      glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(raster.polygonMode[0]));
    else
    {
      glPolygonMode(GL_FRONT, static_cast<GLenum>(raster.polygonMode[0]));
      glPolygonMode(GL_BACK, static_cast<GLenum>(raster.polygonMode[1]));
    }
  }
  updateEnabled(GL_CULL_FACE, raster.cullFace, now.rasterizer.cullFace);
  if (raster.cullFaceMode != now.rasterizer.cullFaceMode)
    glCullFace(static_cast<GLenum>(raster.cullFaceMode));
  if (raster.frontFace != now.rasterizer.frontFace)
    glFrontFace(static_cast<GLenum>(raster.frontFace));
  if (features.depthClamp)
    updateEnabled(GL_DEPTH_CLAMP, raster.depthClamp, now.rasterizer.depthClamp);
  updateEnabled(GL_POLYGON_OFFSET_FILL, raster.polygonOffsetFill, now.rasterizer.polygonOffsetFill);
  if (!same(raster.polygonOffsetFactor, now.rasterizer.polygonOffsetFactor) ||
      !same(raster.polygonOffsetUnits, now.rasterizer.polygonOffsetUnits))
    glPolygonOffset(raster.polygonOffsetFactor, raster.polygonOffsetUnits);
  if (raster.scissorTest != now.rasterizer.scissorTest)
    slotZero::setScissorTest(features, raster.scissorTest != 0);
  if (!same(raster.scissorBox, now.rasterizer.scissorBox))
    slotZero::setScissorBox(features, raster.scissorBox);
  updateEnabled(GL_RASTERIZER_DISCARD, raster.rasterizerDiscard, now.rasterizer.rasterizerDiscard);
  if (features.clipDistances)
    for (int i = 0; i < GlStateSnapshot::clipDistances; ++i)
      updateEnabled(GL_CLIP_DISTANCE0 + i, raster.clipDistance[i], now.rasterizer.clipDistance[i]);
  updateEnabled(GL_PRIMITIVE_RESTART_FIXED_INDEX, raster.primitiveRestartFixedIndex,
                now.rasterizer.primitiveRestartFixedIndex);
  if (desktop)
  {
    if (raster.provokingVertex != now.rasterizer.provokingVertex)
      glProvokingVertex(static_cast<GLenum>(raster.provokingVertex));
    updateEnabled(GL_PRIMITIVE_RESTART, raster.primitiveRestart, now.rasterizer.primitiveRestart);
    updateEnabled(GL_POLYGON_SMOOTH, raster.polygonSmooth, now.rasterizer.polygonSmooth);
  }

  const GlStateSnapshot::Multisample& multisample = state.multisample;
  if (features.sampleMask)
    updateEnabled(GL_SAMPLE_MASK, multisample.sampleMask, now.multisample.sampleMask);
  updateEnabled(GL_SAMPLE_COVERAGE, multisample.sampleCoverage, now.multisample.sampleCoverage);
  updateEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE, multisample.sampleAlphaToCoverage, now.multisample.sampleAlphaToCoverage);
  if (desktop)
  {
    updateEnabled(GL_MULTISAMPLE, multisample.multisample, now.multisample.multisample);
    updateEnabled(GL_SAMPLE_ALPHA_TO_ONE, multisample.sampleAlphaToOne, now.multisample.sampleAlphaToOne);
  }

  const GlStateSnapshot::Output& output = state.output;
  const GlStateSnapshot::Output& was = now.output;
  if (output.blend != was.blend)
    slotZero::setBlend(features, output.blend != 0);
  if (output.blendSrcRgb != was.blendSrcRgb || output.blendDstRgb != was.blendDstRgb ||
      output.blendSrcAlpha != was.blendSrcAlpha || output.blendDstAlpha != was.blendDstAlpha)
    slotZero::setBlendFunctions(features, static_cast<GLenum>(output.blendSrcRgb),
                                static_cast<GLenum>(output.blendDstRgb), static_cast<GLenum>(output.blendSrcAlpha),
                                static_cast<GLenum>(output.blendDstAlpha));
  if (output.blendEquationRgb != was.blendEquationRgb || output.blendEquationAlpha != was.blendEquationAlpha)
    slotZero::setBlendEquations(features, static_cast<GLenum>(output.blendEquationRgb),
                                static_cast<GLenum>(output.blendEquationAlpha));
  if (!same(output.blendColor, was.blendColor))
    glBlendColor(output.blendColor[0], output.blendColor[1], output.blendColor[2], output.blendColor[3]);
  if (!same(output.colorWriteMask, was.colorWriteMask))
    slotZero::setColorMask(features, output.colorWriteMask[0] != 0, output.colorWriteMask[1] != 0,
                           output.colorWriteMask[2] != 0, output.colorWriteMask[3] != 0);
  if (desktop)
    updateEnabled(GL_COLOR_LOGIC_OP, output.colorLogicOp, was.colorLogicOp);
  if (features.srgbWriteControl)
    updateEnabled(GL_FRAMEBUFFER_SRGB, output.framebufferSrgb, was.framebufferSrgb);
  updateEnabled(GL_DITHER, output.dither, was.dither);

  updateEnabled(GL_DEPTH_TEST, state.depth.test, now.depth.test);
  if (state.depth.writeMask != now.depth.writeMask)
    glDepthMask(state.depth.writeMask != 0);
  if (state.depth.func != now.depth.func)
    glDepthFunc(static_cast<GLenum>(state.depth.func));

  updateEnabled(GL_STENCIL_TEST, state.stencil.test, now.stencil.test);
  updateStencilFace(GL_FRONT, state.stencil.front, now.stencil.front);
  updateStencilFace(GL_BACK, state.stencil.back, now.stencil.back);

  if (features.compatibility)
  {
    const GlStateSnapshot::Compatibility& fixed = state.compatibility;
    updateEnabled(compatibility::alphaTest, fixed.alphaTest, now.compatibility.alphaTest);
    updateEnabled(compatibility::polygonStipple, fixed.polygonStipple, now.compatibility.polygonStipple);
    if (fixed.clampFragmentColor != now.compatibility.clampFragmentColor)
      glClampColor(compatibility::clampFragmentColor, static_cast<GLenum>(fixed.clampFragmentColor));
  }

  updatePixelStore(false, features.es, state.pack, now.pack);
  updatePixelStore(true, features.es, state.unpack, now.unpack);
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
