// The Direct3D 11 device: creates every object on its OpenGL context (a headless one of its own, or
// the host's that it is attached to) and owns the immediate context.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <d3d11.h>

#include "ComObject.h"
#include "d3d11/AttachedContext.h"
#include "d3d11/EglContext.h"
#include "d3d11/Gl.h"
#include "d3d11/Settings.h"
#include "d3d11/VariantBuilder.h"

namespace d3dgl
{

class DeviceContext;

class Device final : public ComObject<ID3D11Device>
{
public:
  explicit Device(D3D_FEATURE_LEVEL featureLevel);
  // Creates the GL context and the immediate context; false when no GL 4.5 context can be had.
  bool initialize();
  // Takes the host's GL context current on this thread instead of a context of its own, and
  // creates the immediate context; false, with the reason in `why`, when that context cannot serve.
  bool attach(std::string& why);

  // The device and its immediate context share one count, as in Direct3D. Objects made by the
  // device hold it apart from that count, so a device whose last outside reference goes away
  // unbinds everything and ends once its last object has ended too.
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                         ID3D11Buffer** ppBuffer) override;
  HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                            const D3D11_SUBRESOURCE_DATA* pInitialData,
                                            ID3D11Texture2D** ppTexture2D) override;
  HRESULT STDMETHODCALLTYPE CreateShaderResourceView(ID3D11Resource* pResource,
                                                     const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                                     ID3D11ShaderResourceView** ppSRView) override;
  HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource* pResource,
                                                   const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                                   ID3D11RenderTargetView** ppRTView) override;
  HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pInputElementDescs, UINT NumElements,
                                              const void* pShaderBytecodeWithInputSignature, SIZE_T BytecodeLength,
                                              ID3D11InputLayout** ppInputLayout) override;
  HRESULT STDMETHODCALLTYPE CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                               ID3D11ClassLinkage* pClassLinkage,
                                               ID3D11VertexShader** ppVertexShader) override;
  HRESULT STDMETHODCALLTYPE CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                              ID3D11ClassLinkage* pClassLinkage,
                                              ID3D11PixelShader** ppPixelShader) override;
  HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc,
                                             ID3D11BlendState** ppBlendState) override;
  HRESULT STDMETHODCALLTYPE CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                                                    ID3D11DepthStencilState** ppDepthStencilState) override;
  HRESULT STDMETHODCALLTYPE CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                                                  ID3D11RasterizerState** ppRasterizerState) override;
  HRESULT STDMETHODCALLTYPE CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc,
                                               ID3D11SamplerState** ppSamplerState) override;
  D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() override { return featureLevel; }
  void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) override;

  DeviceContext& immediateContext() { return *context; }
  // An attached device's context is the host's, current whenever the host calls.
  void makeCurrent() const
  {
    if (!host)
      egl.makeCurrent();
  }
  // The host's context of an attached device; null for a headless one.
  const AttachedContext* hostContext() const { return host ? &*host : nullptr; }
  // What the context the device draws through has.
  const GlFeatures& glFeatures() const { return host ? host->features() : egl.features(); }
  void retainChild() { ++children; }
  void releaseChild();

  // The GL program linking a vertex and a pixel shader, linked on first use; 0 when they do not link.
  GLuint programFor(GLuint vertexShader, GLuint pixelShader);
  // Takes `program`, linked elsewhere (a variant builder), as the one for the pair.
  void adoptProgram(GLuint vertexShader, GLuint pixelShader, GLuint program);
  // The thread that builds this device's pixel program variants, for a device attached to a host's
  // context; null on a headless device, or when it could not be started or lost its context.
  VariantBuilder* variantBuilder() const { return builder && !builder->broken() ? builder.get() : nullptr; }
  // Whether pixel programs are tailored to their constants at each draw (ORVANE_BRANCH_FOLDING).
  bool branchFolding() const { return folding; }
  void forgetShader(GLuint shader);
  // Bound when no input layout is: GL core needs a vertex array for every draw.
  GLuint emptyVertexArray() const { return vertexArray; }
  // Used for a combined sampler whose sampler slot is empty: the Direct3D default sampler.
  GLuint defaultSampler() const { return defaultGlSampler; }

private:
  ~Device() override;
  template <class State, class Desc, class Interface>
  HRESULT createState(const char* operation, const Desc* desc, Interface** out);
  bool answers(REFIID iid) const override { return iid == IID_ID3D11Device; }
  void createCommonObjects();

  std::atomic<ULONG> sharedRefs{1};
  std::atomic<ULONG> children{0};
  const D3D_FEATURE_LEVEL featureLevel;
  const bool folding = branchFoldingFromEnvironment();
  EglContext egl;
  std::optional<AttachedContext> host;
  std::unique_ptr<DeviceContext> context;
  std::unique_ptr<VariantBuilder> builder;
  std::map<std::pair<GLuint, GLuint>, GLuint> programs;
  GLuint vertexArray = 0;
  GLuint defaultGlSampler = 0;
};

} // namespace d3dgl
