// The four state objects. Each keeps its descriptor and sets the GL state it stands for at draw;
// a null state sets the Direct3D default. A descriptor that asks for what nothing here draws with
// (wireframe, depth bias, stencil, a second source colour) or what the device's context cannot do
// (depth clipping off on OpenGL ES without its extension, say) is refused when the state is made.
#pragma once

#include "d3d11/DeviceChild.h"
#include "d3d11/Gl.h"
#include "d3d11/GlFeatures.h"

namespace d3dgl
{

// A GL sampler object for the descriptor. Every texture here has one level, so the minifying
// filter ignores mip levels, as Direct3D does for such a texture.
GLuint createGlSampler(const D3D11_SAMPLER_DESC& desc, const GlFeatures& features);
D3D11_SAMPLER_DESC defaultSamplerDesc();

class SamplerState final : public DeviceChild<ID3D11SamplerState>
{
public:
  static HRESULT validate(const D3D11_SAMPLER_DESC& desc, const GlFeatures& features);
  SamplerState(Device& device, const D3D11_SAMPLER_DESC& desc);
  ~SamplerState() override;
  void STDMETHODCALLTYPE GetDesc(D3D11_SAMPLER_DESC* pDesc) override { *pDesc = desc; }
  GLuint glSampler() const { return name; }

private:
  bool answers(REFIID iid) const override;
  const D3D11_SAMPLER_DESC desc;
  GLuint name = 0;
};

class BlendState final : public DeviceChild<ID3D11BlendState>
{
public:
  static HRESULT validate(const D3D11_BLEND_DESC& desc, const GlFeatures& features);
  BlendState(Device& device, const D3D11_BLEND_DESC& desc);
  void STDMETHODCALLTYPE GetDesc(D3D11_BLEND_DESC* pDesc) override { *pDesc = desc; }
  static void apply(const BlendState* state, const FLOAT factor[4], const GlFeatures& features);

private:
  bool answers(REFIID iid) const override;
  const D3D11_BLEND_DESC desc;
};

class RasterizerState final : public DeviceChild<ID3D11RasterizerState>
{
public:
  static HRESULT validate(const D3D11_RASTERIZER_DESC& desc, const GlFeatures& features);
  RasterizerState(Device& device, const D3D11_RASTERIZER_DESC& desc);
  void STDMETHODCALLTYPE GetDesc(D3D11_RASTERIZER_DESC* pDesc) override { *pDesc = desc; }
  // `mirrored`: the draw lands in a top-down target, whose picture GL sees upside down.
  static void apply(const RasterizerState* state, bool mirrored, const GlFeatures& features);

private:
  bool answers(REFIID iid) const override;
  const D3D11_RASTERIZER_DESC desc;
};

class DepthStencilState final : public DeviceChild<ID3D11DepthStencilState>
{
public:
  static HRESULT validate(const D3D11_DEPTH_STENCIL_DESC& desc, const GlFeatures& features);
  DepthStencilState(Device& device, const D3D11_DEPTH_STENCIL_DESC& desc);
  void STDMETHODCALLTYPE GetDesc(D3D11_DEPTH_STENCIL_DESC* pDesc) override { *pDesc = desc; }
  static void apply(const DepthStencilState* state);

private:
  bool answers(REFIID iid) const override;
  const D3D11_DEPTH_STENCIL_DESC desc;
};

} // namespace d3dgl
