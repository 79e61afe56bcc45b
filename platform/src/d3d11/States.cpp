/*
 * Translates Direct3D 11 sampler, blend, rasterizer and depth-stencil descriptions into GL state.
 * Each class has a static validate that refuses what cannot be drawn here. A sampler becomes a GL
 * object in its constructor, while the other three keep their description and write it to the
 * current context in apply, where a null state means Direct3D's defaults. The translation switches
 * map unknown values to some GL value without complaint, so a description has to pass validate
 * before it gets that far.
 */
#include "d3d11/States.h"

#include <cfloat>

#include "d3d11/Device.h"
#include "d3d11/GlSlotZero.h"

namespace d3dgl
{
namespace
{
// D3D11_FILTER packs the mip, magnification and minification choices as bits (set = linear); with
// one level to a texture, the mip choice makes no difference.
constexpr UINT filterMagLinear = 0x4;
// For example, 0x14 is linear both ways, while 0x10 alone is linear when minifying and nearest
// when magnifying.
constexpr UINT filterMinLinear = 0x10;
constexpr UINT filterAnisotropic = 0x40;
constexpr UINT filterComparison = 0x80;
// A larger value is refused by SamplerState::validate, not clamped.
constexpr UINT maxAnisotropy = 16;

bool validAddress(D3D11_TEXTURE_ADDRESS_MODE mode, const GlFeatures& features)
{
  // These two modes depend on what the context offers, so they are answered before the range test.
  if (mode == D3D11_TEXTURE_ADDRESS_BORDER)
    return features.borderClamp;
  if (mode == D3D11_TEXTURE_ADDRESS_MIRROR_ONCE)
    return features.mirrorClampToEdge;
  // The modes run from 1 to 5 with border as 4 and mirror once as 5, so by now only 1 to 3 pass
  // and the 0 of a zeroed description is refused.
  return mode >= D3D11_TEXTURE_ADDRESS_WRAP && mode <= D3D11_TEXTURE_ADDRESS_MIRROR_ONCE;
}

GLenum glAddress(D3D11_TEXTURE_ADDRESS_MODE mode)
{
  switch (mode)
  {
  case D3D11_TEXTURE_ADDRESS_WRAP: return GL_REPEAT;
  case D3D11_TEXTURE_ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
  case D3D11_TEXTURE_ADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
  case D3D11_TEXTURE_ADDRESS_MIRROR_ONCE: return GL_MIRROR_CLAMP_TO_EDGE;
  case D3D11_TEXTURE_ADDRESS_CLAMP:
  default: return GL_CLAMP_TO_EDGE;
  }
}

bool validComparison(D3D11_COMPARISON_FUNC func)
{
  // The functions run from 1 to 8, so a field left at 0 is refused.
  return func >= D3D11_COMPARISON_NEVER && func <= D3D11_COMPARISON_ALWAYS;
}

GLenum glComparison(D3D11_COMPARISON_FUNC func)
{
  switch (func)
  {
  case D3D11_COMPARISON_NEVER: return GL_NEVER;
  case D3D11_COMPARISON_LESS: return GL_LESS;
  case D3D11_COMPARISON_EQUAL: return GL_EQUAL;
  case D3D11_COMPARISON_LESS_EQUAL: return GL_LEQUAL;
  case D3D11_COMPARISON_GREATER: return GL_GREATER;
  case D3D11_COMPARISON_NOT_EQUAL: return GL_NOTEQUAL;
  case D3D11_COMPARISON_GREATER_EQUAL: return GL_GEQUAL;
  case D3D11_COMPARISON_ALWAYS:
  default: return GL_ALWAYS;
  }
}

// A second source colour (the SRC1 factors) is refused: nothing draws with dual-source blending.
bool validBlend(D3D11_BLEND blend)
{
  // The plain factors run from 1 to 11 and the constant ones are 14 and 15. The gap between them,
  // 12 and 13, is refused, as are the SRC1 factors from 16 up.
  return (blend >= D3D11_BLEND_ZERO && blend <= D3D11_BLEND_SRC_ALPHA_SAT) || blend == D3D11_BLEND_BLEND_FACTOR ||
         blend == D3D11_BLEND_INV_BLEND_FACTOR;
}

GLenum glBlend(D3D11_BLEND blend)
{
  switch (blend)
  {
  case D3D11_BLEND_ZERO: return GL_ZERO;
  case D3D11_BLEND_ONE: return GL_ONE;
  case D3D11_BLEND_SRC_COLOR: return GL_SRC_COLOR;
  case D3D11_BLEND_INV_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
  case D3D11_BLEND_SRC_ALPHA: return GL_SRC_ALPHA;
  case D3D11_BLEND_INV_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
  case D3D11_BLEND_DEST_ALPHA: return GL_DST_ALPHA;
  case D3D11_BLEND_INV_DEST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
  case D3D11_BLEND_DEST_COLOR: return GL_DST_COLOR;
  case D3D11_BLEND_INV_DEST_COLOR: return GL_ONE_MINUS_DST_COLOR;
  case D3D11_BLEND_SRC_ALPHA_SAT: return GL_SRC_ALPHA_SATURATE;
  // GL's constant colour is the blend factor that BlendState::apply sets with glBlendColor. In the
  // alpha function GL takes the constant's alpha for this same value, so one mapping serves both.
  case D3D11_BLEND_BLEND_FACTOR: return GL_CONSTANT_COLOR;
  case D3D11_BLEND_INV_BLEND_FACTOR:
  default: return GL_ONE_MINUS_CONSTANT_COLOR;
  }
}

bool validBlendOp(D3D11_BLEND_OP op)
{
  return op >= D3D11_BLEND_OP_ADD && op <= D3D11_BLEND_OP_MAX;
}

GLenum glBlendOp(D3D11_BLEND_OP op)
{
  switch (op)
  {
  case D3D11_BLEND_OP_SUBTRACT: return GL_FUNC_SUBTRACT;
  case D3D11_BLEND_OP_REV_SUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
  case D3D11_BLEND_OP_MIN: return GL_MIN;
  case D3D11_BLEND_OP_MAX: return GL_MAX;
  case D3D11_BLEND_OP_ADD:
  default: return GL_FUNC_ADD;
  }
}

} // namespace

// Direct3D's default sampler: linear, clamped, with no limit on the level. MipLODBias stays 0 from
// the braces, so the description also passes validate on OpenGL ES.
D3D11_SAMPLER_DESC defaultSamplerDesc()
{
  D3D11_SAMPLER_DESC desc{};
  desc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  desc.MaxAnisotropy = 1;
  desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
  desc.BorderColor[0] = desc.BorderColor[1] = desc.BorderColor[2] = desc.BorderColor[3] = 1.0f;
  desc.MinLOD = -FLT_MAX;
  desc.MaxLOD = FLT_MAX;
  return desc;
}

// Needs a current context and a validated description; the caller owns the name returned and must
// delete it.
GLuint createGlSampler(const D3D11_SAMPLER_DESC& desc, const GlFeatures& features)
{
  const UINT filter = static_cast<UINT>(desc.Filter);
  // Without anisotropic filtering the context's best is linear.
  const bool anisotropic = (filter & filterAnisotropic) && features.anisotropicFiltering;
  // Anisotropy forces both filters to linear whatever their own bits say. Filter 0x55 has those
  // bits set too, so it stays linear on a context without anisotropic filtering.
  const bool minLinear = anisotropic || (filter & filterMinLinear);
  const bool magLinear = anisotropic || (filter & filterMagLinear);

  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  // Filters without a mipmap part read the base level only, which fits textures of one level.
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minLinear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(glAddress(desc.AddressU)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(glAddress(desc.AddressV)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(glAddress(desc.AddressW)));
  glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, desc.MinLOD);
  glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, desc.MaxLOD);
  // OpenGL ES samplers have no level bias (a sampler that needs one is refused there).
  if (!features.es)
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, desc.MipLODBias);
  // Without border clamping validAddress refuses the border mode, so no valid sampler misses this
  // colour.
  if (features.borderClamp)
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, desc.BorderColor);
  if (anisotropic)
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, static_cast<GLfloat>(desc.MaxAnisotropy));
  // Without this bit the compare mode keeps GL's default of none, and the sampler returns texel
  // values, not comparison results.
  if (filter & filterComparison)
  {
    glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(glComparison(desc.ComparisonFunc)));
  }
  return sampler;
}

// Fields the filter does not use are not checked, so a plain linear sampler may leave
// MaxAnisotropy and ComparisonFunc at 0.
HRESULT SamplerState::validate(const D3D11_SAMPLER_DESC& desc, const GlFeatures& features)
{
  // Taken from the filter alone, so the range is checked even where createGlSampler would fall
  // back to linear.
  const bool anisotropic = static_cast<UINT>(desc.Filter) & filterAnisotropic;
  if (!validAddress(desc.AddressU, features) || !validAddress(desc.AddressV, features) ||
      !validAddress(desc.AddressW, features))
    return E_INVALIDARG;
  if (features.es && desc.MipLODBias != 0.0f)
    return E_INVALIDARG;
  // 1 and 16 pass; 0 and 17 are refused.
  if (anisotropic && (desc.MaxAnisotropy < 1 || desc.MaxAnisotropy > maxAnisotropy))
    return E_INVALIDARG;
  if ((static_cast<UINT>(desc.Filter) & filterComparison) && !validComparison(desc.ComparisonFunc))
    return E_INVALIDARG;
  return S_OK;
}

SamplerState::SamplerState(Device& owner, const D3D11_SAMPLER_DESC& samplerDesc)
  : DeviceChild("ID3D11SamplerState", owner), desc(samplerDesc)
{
  // Unlike the other states, which only store their description, this one makes a GL object and so
  // needs the context current here and again in the destructor.
  device.makeCurrent();
  name = createGlSampler(desc, device.glFeatures());
}

SamplerState::~SamplerState()
{
  device.makeCurrent();
  glDeleteSamplers(1, &name);
}

bool SamplerState::answers(REFIID iid) const
{
  return iid == IID_ID3D11SamplerState || iid == IID_ID3D11DeviceChild;
}

HRESULT BlendState::validate(const D3D11_BLEND_DESC& desc, const GlFeatures&)
{
  // Without independent blending Direct3D uses entry 0 for all targets and ignores the rest, so
  // stray values there must not fail the check.
  const UINT targets = desc.IndependentBlendEnable ? D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT : 1;
  for (UINT i = 0; i < targets; ++i)
  {
    const D3D11_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[i];
    // A target that does not blend ignores its factors and operations, so zeroed ones are
    // accepted.
    if (!target.BlendEnable)
      continue;
    if (!validBlend(target.SrcBlend) || !validBlend(target.DestBlend) || !validBlend(target.SrcBlendAlpha) ||
        !validBlend(target.DestBlendAlpha) || !validBlendOp(target.BlendOp) || !validBlendOp(target.BlendOpAlpha))
      return E_INVALIDARG;
  }
  return S_OK;
}

BlendState::BlendState(Device& owner, const D3D11_BLEND_DESC& blendDesc)
  : DeviceChild("ID3D11BlendState", owner), desc(blendDesc)
{
}

bool BlendState::answers(REFIID iid) const
{
  return iid == IID_ID3D11BlendState || iid == IID_ID3D11DeviceChild;
}

// Writes the whole blend state at each call, so nothing carries over from the state before.
// `factor` must point to four floats, as it is read even when blending is off.
void BlendState::apply(const BlendState* state, const FLOAT factor[4], const GlFeatures& features)
{
  // Only render target 0 is ever bound here.
  D3D11_RENDER_TARGET_BLEND_DESC target{};
  // The zeroed description already has blending off, but a zero mask would write no channel, so
  // the default needs all four set.
  target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
  if (state)
    target = state->desc.RenderTarget[0];
  slotZero::setEnabled(features, GL_BLEND, target.BlendEnable);
  // With blending off GL ignores functions and equations, so the old ones may stay.
  if (target.BlendEnable)
  {
    slotZero::setBlendFunctions(features, glBlend(target.SrcBlend), glBlend(target.DestBlend),
                                glBlend(target.SrcBlendAlpha), glBlend(target.DestBlendAlpha));
    slotZero::setBlendEquations(features, glBlendOp(target.BlendOp), glBlendOp(target.BlendOpAlpha));
  }
  // The mask holds whether or not blending is on. Its bits are red 1, green 2, blue 4 and alpha 8,
  // so 0x7 writes colour and leaves alpha alone.
  const UINT8 mask = target.RenderTargetWriteMask;
  slotZero::setColorMask(features, (mask & D3D11_COLOR_WRITE_ENABLE_RED) != 0,
                         (mask & D3D11_COLOR_WRITE_ENABLE_GREEN) != 0, (mask & D3D11_COLOR_WRITE_ENABLE_BLUE) != 0,
                         (mask & D3D11_COLOR_WRITE_ENABLE_ALPHA) != 0);
  glBlendColor(factor[0], factor[1], factor[2], factor[3]);
  if (state && state->desc.AlphaToCoverageEnable)
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  else
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
}

HRESULT RasterizerState::validate(const D3D11_RASTERIZER_DESC& desc, const GlFeatures& features)
{
  // Only solid, unbiased triangles are drawn here: wireframe and depth bias are refused. OpenGL ES
  // keeps depth outside 0..1 only with EXT_depth_clamp.
  const bool solid = desc.FillMode == D3D11_FILL_SOLID;
  const bool unbiased = desc.DepthBias == 0 && desc.DepthBiasClamp == 0.0f && desc.SlopeScaledDepthBias == 0.0f;
  // Cull modes run from 1 to 3, so a zeroed description is refused here as well as for its fill
  // mode.
  const bool cullValid = desc.CullMode >= D3D11_CULL_NONE && desc.CullMode <= D3D11_CULL_BACK;
  const bool clipValid = desc.DepthClipEnable || features.depthClamp;
  return solid && unbiased && cullValid && clipValid ? S_OK : E_INVALIDARG;
}

RasterizerState::RasterizerState(Device& owner, const D3D11_RASTERIZER_DESC& rasterizerDesc)
  : DeviceChild("ID3D11RasterizerState", owner), desc(rasterizerDesc)
{
}

bool RasterizerState::answers(REFIID iid) const
{
  return iid == IID_ID3D11RasterizerState || iid == IID_ID3D11DeviceChild;
}

// `mirrored` swaps which winding counts as the front. With FrontCounterClockwise false, an
// unmirrored target gets GL_CW and a mirrored one GL_CCW; with it true the two change places. The
// cull face itself is not swapped, since the winding already accounts for the mirroring.
void RasterizerState::apply(const RasterizerState* state, bool mirrored, const GlFeatures& features)
{
  // Direct3D's defaults for a null state: back faces culled, clockwise triangles in front and
  // depth clipped. The fill mode is left at 0 because nothing below reads it.
  D3D11_RASTERIZER_DESC desc{};
  desc.CullMode = D3D11_CULL_BACK;
  desc.DepthClipEnable = TRUE;
  if (state)
    desc = state->desc;

  if (desc.CullMode == D3D11_CULL_NONE)
    glDisable(GL_CULL_FACE);
  else
  {
    glEnable(GL_CULL_FACE);
    glCullFace(desc.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK);
  }
  // Direct3D judges winding as seen in the picture; GL sees a top-down target's picture mirrored.
  glFrontFace(desc.FrontCounterClockwise != mirrored ? GL_CCW : GL_CW);
  // The two switches are opposites: GL clips depth while clamping is off. Without the feature
  // validate has refused states that turn clipping off, so GL's own clipping is right.
  if (features.depthClamp)
  {
    if (desc.DepthClipEnable)
      glDisable(GL_DEPTH_CLAMP);
    else
      glEnable(GL_DEPTH_CLAMP);
  }
}

HRESULT DepthStencilState::validate(const D3D11_DEPTH_STENCIL_DESC& desc, const GlFeatures&)
{
  // The stencil test is refused: nothing draws with it.
  if (desc.StencilEnable)
    return E_INVALIDARG;
  // The function matters only while the test is on, so a disabled state may leave it at 0.
  if (desc.DepthEnable && !validComparison(desc.DepthFunc))
    return E_INVALIDARG;
  return S_OK;
}

DepthStencilState::DepthStencilState(Device& owner, const D3D11_DEPTH_STENCIL_DESC& depthDesc)
  : DeviceChild("ID3D11DepthStencilState", owner), desc(depthDesc)
{
}

bool DepthStencilState::answers(REFIID iid) const
{
  return iid == IID_ID3D11DepthStencilState || iid == IID_ID3D11DeviceChild;
}

void DepthStencilState::apply(const DepthStencilState* state)
{
  // Direct3D's defaults for a null state: test on, nearer depths pass, writes on.
  D3D11_DEPTH_STENCIL_DESC desc{};
  desc.DepthEnable = TRUE;
  desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
  desc.DepthFunc = D3D11_COMPARISON_LESS;
  if (state)
    desc = state->desc;

  if (desc.DepthEnable)
  {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(glComparison(desc.DepthFunc));
  }
  else
    glDisable(GL_DEPTH_TEST);
  // The mask also governs glClear, so after a state that turns depth or its writes off, a depth
  // clear changes nothing until the mask is on again.
  glDepthMask(desc.DepthEnable && desc.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL);
}

} // namespace d3dgl
