// The plain OpenGL settings of a context that the Direct3D 11 layer saves and puts back around
// its calls in a host's context, one row each: how each is read and written, which contexts have
// it, what values it takes, and what each of the layer's calls sets it to before it draws, where
// the layer keeps it fixed. The snapshot (d3dgl/gl_state.h), the fixed state of the layer's calls
// and the tests' random host states all read this one table. What does not fit a row (bound
// objects, bindings per texture unit or uniform buffer binding point) is kept beside it in the
// snapshot.
#pragma once

#include <cstddef>
#include <cstdint>

#include <GL/glcorearb.h>

namespace d3dgl
{

// Capabilities of a compatibility profile that still act on programmable draws, and its colour
// clamp; the core profile header does not name them.
constexpr GLenum glAlphaTest = 0x0BC0;
constexpr GLenum glPolygonStipple = 0x0B42;
constexpr GLenum glClampFragmentColor = 0x891B;

// The kinds of context a setting exists in.
enum GlContexts : std::uint8_t
{
  inCore = 1,          // desktop OpenGL 4.5, core profile
  inCompatibility = 2, // desktop OpenGL 4.5, compatibility profile
  inEs = 4,            // OpenGL ES 3.0 and later
  inDesktop = inCore | inCompatibility,
  inEvery = inCore | inCompatibility | inEs,
};

// What an OpenGL ES context needs beyond 3.0 to have a setting; desktop OpenGL 4.5 has them all.
enum class GlEsNeeds : std::uint8_t
{
  nothing,
  sampleMask,       // OpenGL ES 3.1
  clipControl,      // EXT_clip_control
  depthClamp,       // EXT_depth_clamp
  clipDistances,    // EXT_clip_cull_distance
  srgbWriteControl, // EXT_sRGB_write_control
};

// How a setting is read.
enum class GlRead : std::uint8_t
{
  capability, // glIsEnabled
  integers,   // glGetIntegerv
  mask,       // glGetInteger64v, kept as its 32-bit pattern (glGetIntegerv clamps one with the top bit set)
  reals,      // glGetFloatv
};

// The call that writes a setting. Rows written by one call together stand next to each other.
enum class GlCall : std::uint8_t
{
  enable, // glEnable, glDisable
  depthRange,
  viewport,
  clipControl,
  polygonMode, // a core profile sets both faces at once
  cullFace,
  frontFace,
  polygonOffset,
  scissorBox,
  provokingVertex,
  blendFunctions,
  blendEquations,
  blendColor,
  colorMask,
  depthMask,
  depthFunc,
  stencilFunctionFront,
  stencilOperationsFront,
  stencilWriteMaskFront,
  stencilFunctionBack,
  stencilOperationsBack,
  stencilWriteMaskBack,
  clampColor,
  pixelStore,
};

// The values a setting takes, for whoever makes up a state to set.
enum class GlValues : std::uint8_t
{
  onOff,      // 0 or 1, for each component
  choice,     // one of the row's choices
  faceChoice, // one of the row's choices per face; only a compatibility profile sets the faces apart
  bits,       // any 32-bit pattern
  reference,  // a whole number, which reads back clamped to the stencil bits of the framebuffer
  count,      // a whole number of pixels, rows or images, 0 and up
  fraction,   // a real number 0..1
  colour,     // real colour components, which a core profile keeps outside 0..1
  rectangle,  // x, y, width and height in pixels
  offset,     // a real number of either sign
};

// A setting's values as the snapshot keeps them: a capability's, an integer's or a mask's in
// `integers`, a real setting's in `reals`, as many as it has components; the rest zero.
struct GlSettingValue
{
  int integers[4];
  float reals[4];
};

struct GlChoices
{
  const int* values;
  std::uint8_t count;
};

struct GlSetting
{
  const char* name;
  GLenum query;
  GlRead read;
  std::uint8_t components;
  GlCall call;
  // Draw buffer 0 or viewport 0 of several: desktop OpenGL writes it with its indexed calls, so
  // that the host's others keep theirs, and reads it so too (a viewport's real values with the
  // plain query, which gives viewport 0's); OpenGL ES 3.0 has one for all.
  bool indexZero;
  std::uint8_t contexts; // GlContexts
  GlEsNeeds esNeeds;
  GlValues values;
  GlChoices choices; // for GlValues::choice and faceChoice
  // Set to `forcedValue` (in every component) at the start of each of the layer's calls, and once
  // when a headless context is made; otherwise the layer leaves the setting alone or sets it for
  // each draw from the bound Direct3D state.
  bool forced;
  int forcedValue;
};

namespace glchoices
{
inline constexpr int comparisons[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
inline constexpr int stencilOperations[] = {GL_KEEP,      GL_ZERO,      GL_REPLACE, GL_INCR,
                                            GL_INCR_WRAP, GL_DECR_WRAP, GL_DECR,    GL_INVERT};
// The factors OpenGL ES 3.0 has as well as desktop OpenGL.
inline constexpr int blendFactors[] = {GL_ZERO,
                                       GL_ONE,
                                       GL_SRC_COLOR,
                                       GL_ONE_MINUS_SRC_COLOR,
                                       GL_DST_COLOR,
                                       GL_ONE_MINUS_DST_COLOR,
                                       GL_SRC_ALPHA,
                                       GL_ONE_MINUS_SRC_ALPHA,
                                       GL_DST_ALPHA,
                                       GL_ONE_MINUS_DST_ALPHA,
                                       GL_CONSTANT_COLOR,
                                       GL_ONE_MINUS_CONSTANT_COLOR,
                                       GL_CONSTANT_ALPHA,
                                       GL_ONE_MINUS_CONSTANT_ALPHA,
                                       GL_SRC_ALPHA_SATURATE};
inline constexpr int blendEquations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
inline constexpr int faces[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
inline constexpr int windings[] = {GL_CW, GL_CCW};
inline constexpr int polygonModes[] = {GL_FILL, GL_LINE, GL_POINT};
inline constexpr int provokingVertices[] = {GL_FIRST_VERTEX_CONVENTION, GL_LAST_VERTEX_CONVENTION};
inline constexpr int clipOrigins[] = {GL_LOWER_LEFT, GL_UPPER_LEFT};
inline constexpr int clipDepthModes[] = {GL_NEGATIVE_ONE_TO_ONE, GL_ZERO_TO_ONE};
inline constexpr int colourClamps[] = {GL_TRUE, GL_FALSE, GL_FIXED_ONLY};
inline constexpr int alignments[] = {1, 2, 4, 8};

template <std::size_t count>
constexpr GlChoices of(const int (&values)[count])
{
  return {values, static_cast<std::uint8_t>(count)};
}
} // namespace glchoices

namespace glsettingrows
{
using namespace glchoices;
constexpr GlChoices none{nullptr, 0};

// A capability: 0 or 1, set with glEnable and glDisable.
constexpr GlSetting capability(const char* name, GLenum query, std::uint8_t contexts = inEvery,
                               GlEsNeeds needs = GlEsNeeds::nothing)
{
  return {name, query, GlRead::capability, 1, GlCall::enable, false, contexts, needs, GlValues::onOff, none, false, 0};
}

constexpr GlSetting forcedOff(GlSetting setting)
{
  setting.forced = true;
  setting.forcedValue = 0;
  return setting;
}

constexpr GlSetting forced(GlSetting setting, int value)
{
  setting.forced = true;
  setting.forcedValue = value;
  return setting;
}

constexpr GlSetting atIndexZero(GlSetting setting)
{
  setting.indexZero = true;
  return setting;
}

// One or more values written by `call`.
constexpr GlSetting value(const char* name, GLenum query, GlRead read, std::uint8_t components, GlCall call,
                          GlValues values, GlChoices choices = none, std::uint8_t contexts = inEvery,
                          GlEsNeeds needs = GlEsNeeds::nothing)
{
  return {name, query, read, components, call, false, contexts, needs, values, choices, false, 0};
}

constexpr GlSetting choice(const char* name, GLenum query, GlCall call, GlChoices choices,
                           std::uint8_t contexts = inEvery, GlEsNeeds needs = GlEsNeeds::nothing)
{
  return value(name, query, GlRead::integers, 1, call, GlValues::choice, choices, contexts, needs);
}

// A pixel-store parameter; the layer's own transfers take tightly packed rows from client memory.
constexpr GlSetting pixelStore(const char* name, GLenum query, GlValues values, int layerValue,
                               std::uint8_t contexts = inEvery)
{
  return forced(value(name, query, GlRead::integers, 1, GlCall::pixelStore, values,
                      values == GlValues::choice ? of(alignments) : none, contexts),
                layerValue);
}

// The layer forces each row with a forced value for its calls: GL stages that Direct3D 11 does not
// have, or that the draws here never ask for, stay out of the way, and the programs' clip space,
// flat attributes and fill are Direct3D's. The rest it sets for each draw from the bound Direct3D
// state (viewport, rasterizer, blend and depth state), or never touches and saves only because a
// host's value would change what the layer draws or does. One setting is put out of the way only
// where a draw meets it, and is not forced: sRGB encoding, which the draw switches off only for a
// host's framebuffer that encodes (d3d11/DrawTarget.cpp).
inline constexpr GlSetting table[] = {
  // Viewport 0 and clip space.
  atIndexZero(value("GL_DEPTH_RANGE", GL_DEPTH_RANGE, GlRead::reals, 2, GlCall::depthRange, GlValues::fraction)),
  atIndexZero(value("GL_VIEWPORT", GL_VIEWPORT, GlRead::reals, 4, GlCall::viewport, GlValues::rectangle)),
  forced(
    choice("GL_CLIP_ORIGIN", GL_CLIP_ORIGIN, GlCall::clipControl, of(clipOrigins), inEvery, GlEsNeeds::clipControl),
    GL_LOWER_LEFT),
  forced(choice("GL_CLIP_DEPTH_MODE", GL_CLIP_DEPTH_MODE, GlCall::clipControl, of(clipDepthModes), inEvery,
                GlEsNeeds::clipControl),
         GL_NEGATIVE_ONE_TO_ONE),
  // Rasterizer.
  forced(value("GL_POLYGON_MODE", GL_POLYGON_MODE, GlRead::integers, 2, GlCall::polygonMode, GlValues::faceChoice,
               of(polygonModes), inDesktop),
         GL_FILL),
  capability("GL_CULL_FACE", GL_CULL_FACE),
  choice("GL_CULL_FACE_MODE", GL_CULL_FACE_MODE, GlCall::cullFace, of(faces)),
  choice("GL_FRONT_FACE", GL_FRONT_FACE, GlCall::frontFace, of(windings)),
  capability("GL_DEPTH_CLAMP", GL_DEPTH_CLAMP, inEvery, GlEsNeeds::depthClamp),
  forcedOff(capability("GL_POLYGON_OFFSET_FILL", GL_POLYGON_OFFSET_FILL)),
  value("GL_POLYGON_OFFSET_FACTOR", GL_POLYGON_OFFSET_FACTOR, GlRead::reals, 1, GlCall::polygonOffset,
        GlValues::offset),
  value("GL_POLYGON_OFFSET_UNITS", GL_POLYGON_OFFSET_UNITS, GlRead::reals, 1, GlCall::polygonOffset, GlValues::offset),
  // Scissor rectangles are never set here: with none set, the whole target is drawn into.
  forcedOff(atIndexZero(capability("GL_SCISSOR_TEST", GL_SCISSOR_TEST))),
  atIndexZero(value("GL_SCISSOR_BOX", GL_SCISSOR_BOX, GlRead::integers, 4, GlCall::scissorBox, GlValues::rectangle)),
  forcedOff(capability("GL_RASTERIZER_DISCARD", GL_RASTERIZER_DISCARD)),
  // Flat attributes come from the first vertex of a primitive in Direct3D. (OpenGL ES takes them
  // from the last, and has no say in it.)
  forced(choice("GL_PROVOKING_VERTEX", GL_PROVOKING_VERTEX, GlCall::provokingVertex, of(provokingVertices), inDesktop),
         GL_FIRST_VERTEX_CONVENTION),
  // The layer's programs write no clip distance: the 8 that every context with them has are off.
  forcedOff(capability("GL_CLIP_DISTANCE0", GL_CLIP_DISTANCE0, inEvery, GlEsNeeds::clipDistances)),
  forcedOff(capability("GL_CLIP_DISTANCE1", GL_CLIP_DISTANCE1, inEvery, GlEsNeeds::clipDistances)),
  forcedOff(capability("GL_CLIP_DISTANCE2", GL_CLIP_DISTANCE2, inEvery, GlEsNeeds::clipDistances)),
  forcedOff(capability("GL_CLIP_DISTANCE3", GL_CLIP_DISTANCE3, inEvery, GlEsNeeds::clipDistances)),
  forcedOff(capability("GL_CLIP_DISTANCE4", GL_CLIP_DISTANCE4, inEvery, GlEsNeeds::clipDistances)),
  forcedOff(capability("GL_CLIP_DISTANCE5", GL_CLIP_DISTANCE5, inEvery, GlEsNeeds::clipDistances)),
  forcedOff(capability("GL_CLIP_DISTANCE6", GL_CLIP_DISTANCE6, inEvery, GlEsNeeds::clipDistances)),
  forcedOff(capability("GL_CLIP_DISTANCE7", GL_CLIP_DISTANCE7, inEvery, GlEsNeeds::clipDistances)),
  forcedOff(capability("GL_PRIMITIVE_RESTART_FIXED_INDEX", GL_PRIMITIVE_RESTART_FIXED_INDEX)),
  forcedOff(capability("GL_PRIMITIVE_RESTART", GL_PRIMITIVE_RESTART, inDesktop)),
  forcedOff(capability("GL_POLYGON_SMOOTH", GL_POLYGON_SMOOTH, inDesktop)),
  // Multisampling: on where a target has samples, with no mask or coverage of the host's.
  forced(capability("GL_MULTISAMPLE", GL_MULTISAMPLE, inDesktop), 1),
  forcedOff(capability("GL_SAMPLE_MASK", GL_SAMPLE_MASK, inEvery, GlEsNeeds::sampleMask)),
  forcedOff(capability("GL_SAMPLE_COVERAGE", GL_SAMPLE_COVERAGE)),
  capability("GL_SAMPLE_ALPHA_TO_COVERAGE", GL_SAMPLE_ALPHA_TO_COVERAGE),
  forcedOff(capability("GL_SAMPLE_ALPHA_TO_ONE", GL_SAMPLE_ALPHA_TO_ONE, inDesktop)),
  // Blending and output of draw buffer 0.
  atIndexZero(capability("GL_BLEND", GL_BLEND)),
  atIndexZero(choice("GL_BLEND_SRC_RGB", GL_BLEND_SRC_RGB, GlCall::blendFunctions, of(blendFactors))),
  atIndexZero(choice("GL_BLEND_DST_RGB", GL_BLEND_DST_RGB, GlCall::blendFunctions, of(blendFactors))),
  atIndexZero(choice("GL_BLEND_SRC_ALPHA", GL_BLEND_SRC_ALPHA, GlCall::blendFunctions, of(blendFactors))),
  atIndexZero(choice("GL_BLEND_DST_ALPHA", GL_BLEND_DST_ALPHA, GlCall::blendFunctions, of(blendFactors))),
  atIndexZero(choice("GL_BLEND_EQUATION_RGB", GL_BLEND_EQUATION_RGB, GlCall::blendEquations, of(blendEquations))),
  atIndexZero(choice("GL_BLEND_EQUATION_ALPHA", GL_BLEND_EQUATION_ALPHA, GlCall::blendEquations, of(blendEquations))),
  value("GL_BLEND_COLOR", GL_BLEND_COLOR, GlRead::reals, 4, GlCall::blendColor, GlValues::colour),
  atIndexZero(value("GL_COLOR_WRITEMASK", GL_COLOR_WRITEMASK, GlRead::integers, 4, GlCall::colorMask, GlValues::onOff)),
  forcedOff(capability("GL_COLOR_LOGIC_OP", GL_COLOR_LOGIC_OP, inDesktop)),
  capability("GL_FRAMEBUFFER_SRGB", GL_FRAMEBUFFER_SRGB, inEvery, GlEsNeeds::srgbWriteControl),
  forcedOff(capability("GL_DITHER", GL_DITHER)),
  // Depth and stencil: the layer draws with no stencil test, and never sets the stencil functions.
  capability("GL_DEPTH_TEST", GL_DEPTH_TEST),
  value("GL_DEPTH_WRITEMASK", GL_DEPTH_WRITEMASK, GlRead::integers, 1, GlCall::depthMask, GlValues::onOff),
  choice("GL_DEPTH_FUNC", GL_DEPTH_FUNC, GlCall::depthFunc, of(comparisons)),
  forcedOff(capability("GL_STENCIL_TEST", GL_STENCIL_TEST)),
  choice("GL_STENCIL_FUNC", GL_STENCIL_FUNC, GlCall::stencilFunctionFront, of(comparisons)),
  value("GL_STENCIL_REF", GL_STENCIL_REF, GlRead::integers, 1, GlCall::stencilFunctionFront, GlValues::reference),
  value("GL_STENCIL_VALUE_MASK", GL_STENCIL_VALUE_MASK, GlRead::mask, 1, GlCall::stencilFunctionFront, GlValues::bits),
  choice("GL_STENCIL_FAIL", GL_STENCIL_FAIL, GlCall::stencilOperationsFront, of(stencilOperations)),
  choice("GL_STENCIL_PASS_DEPTH_FAIL", GL_STENCIL_PASS_DEPTH_FAIL, GlCall::stencilOperationsFront,
         of(stencilOperations)),
  choice("GL_STENCIL_PASS_DEPTH_PASS", GL_STENCIL_PASS_DEPTH_PASS, GlCall::stencilOperationsFront,
         of(stencilOperations)),
  value("GL_STENCIL_WRITEMASK", GL_STENCIL_WRITEMASK, GlRead::mask, 1, GlCall::stencilWriteMaskFront, GlValues::bits),
  choice("GL_STENCIL_BACK_FUNC", GL_STENCIL_BACK_FUNC, GlCall::stencilFunctionBack, of(comparisons)),
  value("GL_STENCIL_BACK_REF", GL_STENCIL_BACK_REF, GlRead::integers, 1, GlCall::stencilFunctionBack,
        GlValues::reference),
  value("GL_STENCIL_BACK_VALUE_MASK", GL_STENCIL_BACK_VALUE_MASK, GlRead::mask, 1, GlCall::stencilFunctionBack,
        GlValues::bits),
  choice("GL_STENCIL_BACK_FAIL", GL_STENCIL_BACK_FAIL, GlCall::stencilOperationsBack, of(stencilOperations)),
  choice("GL_STENCIL_BACK_PASS_DEPTH_FAIL", GL_STENCIL_BACK_PASS_DEPTH_FAIL, GlCall::stencilOperationsBack,
         of(stencilOperations)),
  choice("GL_STENCIL_BACK_PASS_DEPTH_PASS", GL_STENCIL_BACK_PASS_DEPTH_PASS, GlCall::stencilOperationsBack,
         of(stencilOperations)),
  value("GL_STENCIL_BACK_WRITEMASK", GL_STENCIL_BACK_WRITEMASK, GlRead::mask, 1, GlCall::stencilWriteMaskBack,
        GlValues::bits),
  // A compatibility profile's alpha test and polygon stipple act after any pixel shader, and its
  // fragment colour clamping would clamp float targets that Direct3D leaves unclamped.
  forcedOff(capability("GL_ALPHA_TEST", glAlphaTest, inCompatibility)),
  forcedOff(capability("GL_POLYGON_STIPPLE", glPolygonStipple, inCompatibility)),
  forced(choice("GL_CLAMP_FRAGMENT_COLOR", glClampFragmentColor, GlCall::clampColor, of(colourClamps), inCompatibility),
         GL_FIXED_ONLY),
  // Pixel storage for read-backs (pack) and uploads (unpack). OpenGL ES has the image parameters for
  // uploads only, and neither byte order parameter.
  pixelStore("GL_PACK_ALIGNMENT", GL_PACK_ALIGNMENT, GlValues::choice, 1),
  pixelStore("GL_PACK_ROW_LENGTH", GL_PACK_ROW_LENGTH, GlValues::count, 0),
  pixelStore("GL_PACK_IMAGE_HEIGHT", GL_PACK_IMAGE_HEIGHT, GlValues::count, 0, inDesktop),
  pixelStore("GL_PACK_SKIP_PIXELS", GL_PACK_SKIP_PIXELS, GlValues::count, 0),
  pixelStore("GL_PACK_SKIP_ROWS", GL_PACK_SKIP_ROWS, GlValues::count, 0),
  pixelStore("GL_PACK_SKIP_IMAGES", GL_PACK_SKIP_IMAGES, GlValues::count, 0, inDesktop),
  pixelStore("GL_PACK_SWAP_BYTES", GL_PACK_SWAP_BYTES, GlValues::onOff, 0, inDesktop),
  pixelStore("GL_PACK_LSB_FIRST", GL_PACK_LSB_FIRST, GlValues::onOff, 0, inDesktop),
  pixelStore("GL_UNPACK_ALIGNMENT", GL_UNPACK_ALIGNMENT, GlValues::choice, 1),
  pixelStore("GL_UNPACK_ROW_LENGTH", GL_UNPACK_ROW_LENGTH, GlValues::count, 0),
  pixelStore("GL_UNPACK_IMAGE_HEIGHT", GL_UNPACK_IMAGE_HEIGHT, GlValues::count, 0),
  pixelStore("GL_UNPACK_SKIP_PIXELS", GL_UNPACK_SKIP_PIXELS, GlValues::count, 0),
  pixelStore("GL_UNPACK_SKIP_ROWS", GL_UNPACK_SKIP_ROWS, GlValues::count, 0),
  pixelStore("GL_UNPACK_SKIP_IMAGES", GL_UNPACK_SKIP_IMAGES, GlValues::count, 0),
  pixelStore("GL_UNPACK_SWAP_BYTES", GL_UNPACK_SWAP_BYTES, GlValues::onOff, 0, inDesktop),
  pixelStore("GL_UNPACK_LSB_FIRST", GL_UNPACK_LSB_FIRST, GlValues::onOff, 0, inDesktop),
};
} // namespace glsettingrows

inline constexpr const auto& glSettings = glsettingrows::table;

inline constexpr std::size_t glSettingCount = sizeof(glSettings) / sizeof(glSettings[0]);

// The row of the setting read with `query`; glSettingCount when there is none.
constexpr std::size_t glSettingRow(GLenum query)
{
  for (std::size_t row = 0; row < glSettingCount; ++row)
    if (glSettings[row].query == query)
      return row;
  return glSettingCount;
}

} // namespace d3dgl
