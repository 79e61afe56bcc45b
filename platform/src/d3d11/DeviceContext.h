// The immediate context: keeps the Direct3D pipeline state it is given (with a reference on every
// bound object) and turns it into GL state when it draws.
#pragma once

#include <array>

#include <d3d11.h>

#include "ComObject.h"
#include "d3d11/Gl.h"
#include "orvane/ComRef.h"

namespace d3dgl
{

using orvane::ComRef;

// Declared only, as a reference member needs no more. The source files that call the device
// include its full header.
class Device;

// Everything a draw reads, held as one value. A default-made one is the state of a cleared
// context, so ClearState and unbindAll simply assign it. Any new field needs an initializer that
// gives its Direct3D default, or resetting would leave it undefined.
struct BoundState
{
  ComRef<ID3D11VertexShader> vertexShader;
  ComRef<ID3D11PixelShader> pixelShader;
  ComRef<ID3D11InputLayout> inputLayout;
  // Entry i here belongs with entry i of strides and offsets. IASetVertexBuffers writes the three
  // together after a single range check.
  std::array<ComRef<ID3D11Buffer>, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> vertexBuffers;
  // In bytes, as given by the caller. The empty braces matter: a std::array of UINT without them
  // would start with undefined values.
  std::array<UINT, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> strides{};
  std::array<UINT, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> offsets{};
  // Nothing can be drawn until the application sets a topology, as prepareDraw refuses this value.
  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  // Its size is tied by a static_assert in prepareDraw to the number of uniform bindings saved for
  // a host, so the two must change together.
  std::array<ComRef<ID3D11Buffer>, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT> psConstantBuffers;
  // Indexed by Direct3D slot, not by GL texture unit. The linked shader's texture list maps one to
  // the other at draw time.
  std::array<ComRef<ID3D11ShaderResourceView>, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT> psResources;
  // Separate from the textures, as in Direct3D: one sampler may serve several textures. An empty
  // slot is drawn with the device's default sampler.
  std::array<ComRef<ID3D11SamplerState>, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT> psSamplers;
  ComRef<ID3D11RasterizerState> rasterizerState;
  // Only the first viewportCount records are bound; those after them may hold values from an
  // earlier, longer call.
  std::array<D3D11_VIEWPORT, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE> viewports{};
  // Zero makes prepareDraw refuse the draw, which also guards its use of viewports[0].
  UINT viewportCount = 0;
  ComRef<ID3D11BlendState> blendState;
  // The same ones that OMSetBlendState stores when it is given no factor.
  std::array<FLOAT, 4> blendFactor{1.0f, 1.0f, 1.0f, 1.0f};
  // All bits set, so no sample is masked out.
  UINT sampleMask = D3D11_DEFAULT_SAMPLE_MASK;
  ComRef<ID3D11DepthStencilState> depthStencilState;
  UINT stencilReference = 0;
  // An OMSetRenderTargets call that is accepted rewrites all the entries, so no target from an
  // earlier call survives it.
  std::array<ComRef<ID3D11RenderTargetView>, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT> renderTargets;
};

// State setters only record into BoundState; GL sees the result when Draw calls prepareDraw.
// Clears, copies and Flush act at once. Getters answer from the record, so they need no current GL
// context.
class DeviceContext final : public ComObject<ID3D11DeviceContext>
{
public:
  // The device must outlive the context, which keeps a plain reference to it.
  explicit DeviceContext(Device& device);

  // Counted together with the device: the immediate context lives exactly as long as it.
  ULONG STDMETHODCALLTYPE AddRef() override;
  // May end the lifetime of the device and of this object.
  ULONG STDMETHODCALLTYPE Release() override;
  void STDMETHODCALLTYPE GetDevice(ID3D11Device** ppDevice) override;

  void STDMETHODCALLTYPE PSSetShaderResources(UINT StartSlot, UINT NumViews,
                                              ID3D11ShaderResourceView* const* ppShaderResourceViews) override;
  void STDMETHODCALLTYPE PSSetShader(ID3D11PixelShader* pPixelShader, ID3D11ClassInstance* const* ppClassInstances,
                                     UINT NumClassInstances) override;
  void STDMETHODCALLTYPE PSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                       ID3D11SamplerState* const* ppSamplers) override;
  void STDMETHODCALLTYPE VSSetShader(ID3D11VertexShader* pVertexShader, ID3D11ClassInstance* const* ppClassInstances,
                                     UINT NumClassInstances) override;
  // Draws nothing, and reports nothing, when the bound state is not enough for a draw.
  void STDMETHODCALLTYPE Draw(UINT VertexCount, UINT StartVertexLocation) override;
  // The one call here that returns a result. It sends the request to the buffer or texture itself,
  // chosen by the resource's dimension.
  HRESULT STDMETHODCALLTYPE Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                                D3D11_MAPPED_SUBRESOURCE* pMappedResource) override;
  // Must name the same subresource as the Map it ends; a buffer has only subresource 0.
  void STDMETHODCALLTYPE Unmap(ID3D11Resource* pResource, UINT Subresource) override;
  void STDMETHODCALLTYPE PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                              ID3D11Buffer* const* ppConstantBuffers) override;
  void STDMETHODCALLTYPE IASetInputLayout(ID3D11InputLayout* pInputLayout) override;
  void STDMETHODCALLTYPE IASetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppVertexBuffers,
                                            const UINT* pStrides, const UINT* pOffsets) override;
  void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) override;
  void STDMETHODCALLTYPE OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                                            ID3D11DepthStencilView* pDepthStencilView) override;
  void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState* pBlendState, const FLOAT BlendFactor[4],
                                         UINT SampleMask) override;
  void STDMETHODCALLTYPE OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState, UINT StencilRef) override;
  void STDMETHODCALLTYPE RSSetState(ID3D11RasterizerState* pRasterizerState) override;
  void STDMETHODCALLTYPE RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports) override;
  // Both resources must have the same dimension, or the call does nothing.
  void STDMETHODCALLTYPE CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource) override;
  // Works on the view it is given, which need not be bound, and leaves the recorded state alone.
  void STDMETHODCALLTYPE ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView,
                                               const FLOAT ColorRGBA[4]) override;
  // Each object a getter hands out carries a reference that the caller must release.
  void STDMETHODCALLTYPE PSGetShaderResources(UINT StartSlot, UINT NumViews,
                                              ID3D11ShaderResourceView** ppShaderResourceViews) override;
  void STDMETHODCALLTYPE PSGetShader(ID3D11PixelShader** ppPixelShader, ID3D11ClassInstance** ppClassInstances,
                                     UINT* pNumClassInstances) override;
  void STDMETHODCALLTYPE PSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers) override;
  void STDMETHODCALLTYPE VSGetShader(ID3D11VertexShader** ppVertexShader, ID3D11ClassInstance** ppClassInstances,
                                     UINT* pNumClassInstances) override;
  void STDMETHODCALLTYPE PSGetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                              ID3D11Buffer** ppConstantBuffers) override;
  void STDMETHODCALLTYPE IAGetInputLayout(ID3D11InputLayout** ppInputLayout) override;
  void STDMETHODCALLTYPE IAGetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppVertexBuffers,
                                            UINT* pStrides, UINT* pOffsets) override;
  void STDMETHODCALLTYPE IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* pTopology) override;
  void STDMETHODCALLTYPE OMGetRenderTargets(UINT NumViews, ID3D11RenderTargetView** ppRenderTargetViews,
                                            ID3D11DepthStencilView** ppDepthStencilView) override;
  void STDMETHODCALLTYPE OMGetBlendState(ID3D11BlendState** ppBlendState, FLOAT BlendFactor[4],
                                         UINT* pSampleMask) override;
  void STDMETHODCALLTYPE OMGetDepthStencilState(ID3D11DepthStencilState** ppDepthStencilState,
                                                UINT* pStencilRef) override;
  void STDMETHODCALLTYPE RSGetState(ID3D11RasterizerState** ppRasterizerState) override;
  // pNumViewports is the array's capacity on entry and the number of bound records on return.
  void STDMETHODCALLTYPE RSGetViewports(UINT* pNumViewports, D3D11_VIEWPORT* pViewports) override;
  // Resets the record without touching GL; later draws set what they need.
  void STDMETHODCALLTYPE ClearState() override;
  void STDMETHODCALLTYPE Flush() override;

  // Drops every binding without journaling: the device's last outside reference is going away.
  void unbindAll() { state = BoundState{}; }
  // A view of the live record, not a snapshot: the next Set or ClearState changes what it shows,
  // and its pointers carry no reference for the reader.
  const BoundState& bound() const { return state; }

private:
  bool answers(REFIID iid) const override;
  // Sets the GL state for the bound Direct3D state; false when the draw cannot happen.
  bool prepareDraw();
  // What a draw binds for a pixel-stage texture slot and sampler slot.
  GLuint glTextureAt(UINT slot) const;
  // These two treat an empty slot differently: the texture becomes GL's name 0, the sampler
  // becomes the device's default one.
  GLuint glSamplerAt(UINT slot) const;

  // Source of the GL context, the feature set and the fallback objects used in a draw.
  Device& device;
  // Changed only through the setters and the two resets, so the references it holds always match
  // what the getters report.
  BoundState state;
};

} // namespace d3dgl
