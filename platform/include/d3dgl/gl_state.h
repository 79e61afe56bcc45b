// The OpenGL state that the Direct3D 11 layer may change while it works in a host's context, or
// that would change what it draws. A device attached to a host's context saves it before each of
// its calls that touch GL and puts it back after, so the host finds its context as it left it.
// The snapshot knows which kind of context it reads: desktop OpenGL 4.5 (core or compatibility
// profile) or OpenGL ES 3.x. State that the context does not have (an OpenGL ES context has no
// polygon mode, logic op, provoking vertex, 1D textures, ..., and the parts of later versions and
// extensions only where it has them) is neither read nor written, and stays zero.
//
// The plain settings are the rows of the table in d3dgl/gl_settings.h. Kept apart from it, as they
// do not fit a row: the objects bound to the context's binding points, and the bindings of each
// texture unit and uniform buffer binding point the layer may use.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "d3dgl/export.h"
#include "d3dgl/gl_settings.h"

namespace d3dgl
{

// Plain values read with glGet. Each group holds only 4-byte members, or only 8-byte ones in
// front of 4-byte ones, so it has no padding and compares as bytes.
struct GlStateSnapshot
{
  // The texture units and uniform buffer binding points the layer may touch, each counted from 0:
  // as many units as a pixel shader has sampler slots, one binding point per constant buffer slot
  // of the pixel stage (tied to the Direct3D counts where the layer binds them).
  static constexpr int textureUnits = 16;
  static constexpr int uniformBindings = 14;
  // The targets of each texture unit; OpenGL ES 3.0 has 2D, 2D array, 3D and cube map.
  struct TextureTarget
  {
    GLenum target;
    GLenum binding;
    bool es; // OpenGL ES 3.0 has it
  };
  static constexpr int textureTargets = 11;
  static constexpr TextureTarget targets[textureTargets] = {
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
  static constexpr int texture2dTarget = 2; // the index of the 2D target among them
  static_assert(targets[texture2dTarget].target == GL_TEXTURE_2D);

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

  Bindings bindings;
  UniformBinding uniformBlocks[uniformBindings];
  TextureUnit units[textureUnits];
  // One value for each row of glSettings, in its order, and which of the rows the context has.
  GlSettingValue settings[glSettingCount];
  std::bitset<glSettingCount> present;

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
