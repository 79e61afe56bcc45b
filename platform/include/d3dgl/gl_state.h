// The OpenGL state that the Direct3D 11 layer may change while it works in a host's context, or
// that would change what it draws. A device attached to a host's context saves it before each of
// its calls that touch GL and puts it back after, so the host finds its context as it left it.
// The snapshot knows which kind of context it reads: desktop OpenGL 4.5 (core or compatibility
// profile) or OpenGL ES 3.x. State that the context does not have (an OpenGL ES context has no
// polygon mode, logic op, provoking vertex, 1D textures, ..., and the parts of later versions and
// extensions only where it has them) is neither read nor written, and stays zero.
#pragma once

#include <cstdint>
#include <string>

#include "d3dgl/export.h"

namespace d3dgl
{

// Plain values read with glGet. Each group holds only 4-byte members, or only 8-byte ones in
// front of 4-byte ones, so it has no padding and compares as bytes.
struct GlStateSnapshot
{
  // The texture units, uniform buffer binding points and clip distances the layer may touch,
  // each counted from 0: as many units as a pixel shader has samplers, one binding point per
  // constant buffer slot of the pixel stage.
  static constexpr int textureUnits = 16;
  static constexpr int uniformBindings = 14;
  static constexpr int clipDistances = 8;
  // 1D, 1D array, 2D, 2D array, 2D multisample, 2D multisample array, 3D, buffer, cube map,
  // cube map array, rectangle; OpenGL ES's are 2D, 2D array, 3D and cube map.
  static constexpr int textureTargets = 11;
  static constexpr int texture2dTarget = 2; // the index of the 2D target among them

  struct Bindings
  {
    int program;
    int programPipeline;
    int vertexArray;
    int drawFramebuffer;
    int readFramebuffer;
    int renderbuffer;
    int uniformBuffer; // the generic binding point
    int arrayBuffer;
    int copyReadBuffer;
    int copyWriteBuffer;
    int pixelPackBuffer;
    int pixelUnpackBuffer;
    int activeTexture;
  };
  struct UniformBinding
  {
    std::int64_t start;
    std::int64_t size; // 0 for a whole-buffer binding
    std::int64_t buffer;
  };
  struct TextureUnit
  {
    int textures[textureTargets];
    int sampler;
  };
  struct Viewport // index 0
  {
    float depthRange[2];
    float box[4];
    int clipOrigin;
    int clipDepthMode;
  };
  struct Rasterizer
  {
    int polygonMode[2]; // front, back
    int cullFace;
    int cullFaceMode;
    int frontFace;
    int depthClamp;
    int polygonOffsetFill;
    float polygonOffsetFactor;
    float polygonOffsetUnits;
    int scissorTest;   // index 0
    int scissorBox[4]; // index 0
    int rasterizerDiscard;
    int provokingVertex;
    int clipDistance[clipDistances];
    int primitiveRestart;
    int primitiveRestartFixedIndex;
    int polygonSmooth;
  };
  struct Multisample
  {
    int multisample;
    int sampleMask;
    int sampleCoverage;
    int sampleAlphaToCoverage;
    int sampleAlphaToOne;
  };
  struct Output // draw buffer 0
  {
    int blend;
    int blendSrcRgb;
    int blendDstRgb;
    int blendSrcAlpha;
    int blendDstAlpha;
    int blendEquationRgb;
    int blendEquationAlpha;
    float blendColor[4];
    int colorWriteMask[4];
    int colorLogicOp;
    int framebufferSrgb;
    int dither;
  };
  struct Depth
  {
    int test;
    int writeMask;
    int func;
  };
  struct StencilFace
  {
    int func;
    int reference;
    int valueMask;
    int fail;
    int depthFail;
    int depthPass;
    int writeMask;
  };
  struct Stencil
  {
    int test;
    StencilFace front;
    StencilFace back;
  };
  // Per-fragment and rasterization state that only a compatibility profile has and that still
  // acts on programmable draws; all zero in a core profile.
  struct Compatibility
  {
    int alphaTest;
    int polygonStipple;
    int clampFragmentColor;
  };
  struct PixelStore
  {
    int alignment;
    int rowLength;
    int imageHeight;
    int skipPixels;
    int skipRows;
    int skipImages;
    int swapBytes;
    int lsbFirst;
  };

  Bindings bindings;
  UniformBinding uniformBlocks[uniformBindings];
  TextureUnit units[textureUnits];
  Viewport viewport;
  Rasterizer rasterizer;
  Multisample multisample;
  Output output;
  Depth depth;
  Stencil stencil;
  Compatibility compatibility;
  PixelStore pack;
  PixelStore unpack;

  // Both call GL through the layer's functions; until a device of the process has taken them,
  // they are taken here from the current context's loader. With nothing to take them from (no
  // desktop OpenGL 4.5 or OpenGL ES 3 context current), save() then gives all zeros and restore()
  // does nothing.
  // Reads all of it from the context current on the calling thread, which it leaves unchanged.
  D3DGL_API static GlStateSnapshot save();
  // Gives the context current on the calling thread this state, setting only what differs.
  D3DGL_API void restore() const;
};

} // namespace d3dgl
