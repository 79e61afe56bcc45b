// The context's bookkeeping of bound state: every Set takes references, every Get hands one out.
#include "d3d11/DeviceContext.h"

#include <algorithm>

#include "d3d11/Device.h"

namespace d3dgl
{
namespace
{
// Slots outside the stage's range make Direct3D drop the whole call.
template <class T, std::size_t N>
void setSlots(std::array<ComRef<T>, N>& slots, UINT start, UINT count, T* const* objects)
{
  // Testing start first keeps N - start from wrapping, and comparing count with the remainder
  // avoids adding two UINTs. With N = 16, start = 15 and count = 0xFFFFFFFF, a UINT sum would wrap
  // to 14 and pass, while here the count is compared with 1 and the call is dropped.
  if (start >= N || count > N - start)
    return;
  // A null array unbinds the whole range, just as a null entry unbinds its own slot.
  for (UINT i = 0; i < count; ++i)
    slots[start + i] = ComRef<T>(objects ? objects[i] : nullptr);
}

// Unlike setSlots, a range that runs past the last slot is not dropped. The slots that exist are
// copied out and the entries beyond them become null, so the caller finds no stale pointer there
// to release.
template <class T, std::size_t N>
void getSlots(const std::array<ComRef<T>, N>& slots, UINT start, UINT count, T** objects)
{
  // A null array is allowed, so callers such as IAGetVertexBuffers can pass theirs on unchecked.
  if (!objects)
    return;
  for (UINT i = 0; i < count; ++i)
  {
    // Widened before the addition: as UINTs, start 0xFFFFFFFF plus i = 1 would wrap to slot 0 and
    // hand out an object nobody asked for.
    const std::size_t slot = static_cast<std::size_t>(start) + i;
    if (slot < N)
      slots[slot].copyTo(&objects[i]);
    else
      objects[i] = nullptr;
  }
}
} // namespace

// The device is held by plain reference, without AddRef. The context's count is the device's own
// count, so a counted reference from here would keep both alive for good.
DeviceContext::DeviceContext(Device& owner) : ComObject("ID3D11DeviceContext"), device(owner) {}

// The number returned is the device's count, which covers references to the device and to the
// context alike.
ULONG DeviceContext::AddRef()
{
  return device.AddRef();
}
// This may drop the last reference to the device and end this context with it, so nothing here may
// touch a member after the call.
ULONG DeviceContext::Release()
{
  return device.Release();
}

// An exact match on these two ids. A later interface such as ID3D11DeviceContext1 is not answered,
// because the class has none of its methods.
bool DeviceContext::answers(REFIID iid) const
{
  return iid == IID_ID3D11DeviceContext || iid == IID_ID3D11DeviceChild;
}

void DeviceContext::GetDevice(ID3D11Device** ppDevice)
{
  // The journal entry comes before the argument checks in the Direct3D calls of this class, so
  // calls that are then dropped are recorded too.
  journal("GetDevice");
  if (!ppDevice)
    return;
  // The caller receives a counted reference and has to release it.
  device.AddRef();
  *ppDevice = &device;
}

// Class instances are not kept, which is why VSGetShader reports a count of zero.
void DeviceContext::VSSetShader(ID3D11VertexShader* pVertexShader, ID3D11ClassInstance* const*, UINT)
{
  journal("VSSetShader");
  // The new reference is taken before the assignment drops the old one, so setting the shader that
  // is already bound cannot destroy it. Null unbinds, and prepareDraw then refuses to draw.
  state.vertexShader = ComRef<ID3D11VertexShader>(pVertexShader);
}

void DeviceContext::PSSetShader(ID3D11PixelShader* pPixelShader, ID3D11ClassInstance* const*, UINT)
{
  journal("PSSetShader");
  state.pixelShader = ComRef<ID3D11PixelShader>(pPixelShader);
}

void DeviceContext::VSGetShader(ID3D11VertexShader** ppVertexShader, ID3D11ClassInstance**, UINT* pNumClassInstances)
{
  journal("VSGetShader");
  if (ppVertexShader)
    state.vertexShader.copyTo(ppVertexShader);
  // The count is an in and out parameter in Direct3D. It must be written, or the caller would take
  // its own capacity for the number of instances returned.
  if (pNumClassInstances)
    *pNumClassInstances = 0;
}

void DeviceContext::PSGetShader(ID3D11PixelShader** ppPixelShader, ID3D11ClassInstance**, UINT* pNumClassInstances)
{
  journal("PSGetShader");
  if (ppPixelShader)
    state.pixelShader.copyTo(ppPixelShader);
  if (pNumClassInstances)
    *pNumClassInstances = 0;
}

void DeviceContext::PSSetShaderResources(UINT StartSlot, UINT NumViews,
                                         ID3D11ShaderResourceView* const* ppShaderResourceViews)
{
  journal("PSSetShaderResources");
  // Only the references change here. No GL texture is bound until a draw looks up the slots its
  // linked program uses.
  setSlots(state.psResources, StartSlot, NumViews, ppShaderResourceViews);
}

void DeviceContext::PSGetShaderResources(UINT StartSlot, UINT NumViews,
                                         ID3D11ShaderResourceView** ppShaderResourceViews)
{
  journal("PSGetShaderResources");
  getSlots(state.psResources, StartSlot, NumViews, ppShaderResourceViews);
}

void DeviceContext::PSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{
  journal("PSSetSamplers");
  setSlots(state.psSamplers, StartSlot, NumSamplers, ppSamplers);
}

void DeviceContext::PSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers)
{
  journal("PSGetSamplers");
  getSlots(state.psSamplers, StartSlot, NumSamplers, ppSamplers);
}

void DeviceContext::PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers)
{
  journal("PSSetConstantBuffers");
  // The slot number matters beyond bookkeeping: at draw time slot i becomes uniform block binding
  // i.
  setSlots(state.psConstantBuffers, StartSlot, NumBuffers, ppConstantBuffers);
}

void DeviceContext::PSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers)
{
  journal("PSGetConstantBuffers");
  getSlots(state.psConstantBuffers, StartSlot, NumBuffers, ppConstantBuffers);
}

void DeviceContext::IASetInputLayout(ID3D11InputLayout* pInputLayout)
{
  journal("IASetInputLayout");
  // A null layout is valid and does not stop a draw: prepareDraw then binds the device's empty
  // vertex array.
  state.inputLayout = ComRef<ID3D11InputLayout>(pInputLayout);
}

void DeviceContext::IAGetInputLayout(ID3D11InputLayout** ppInputLayout)
{
  journal("IAGetInputLayout");
  if (ppInputLayout)
    state.inputLayout.copyTo(ppInputLayout);
}

void DeviceContext::IASetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppVertexBuffers,
                                       const UINT* pStrides, const UINT* pOffsets)
{
  journal("IASetVertexBuffers");
  constexpr UINT slotCount = D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;
  // Repeats the test in setSlots, which returns without telling its caller. Without it here, the
  // loop below would write past strides and offsets. With 32 slots, start 30 and three buffers, 3
  // > 2 drops the call before anything changes.
  if (StartSlot >= slotCount || NumBuffers > slotCount - StartSlot)
    return;
  setSlots(state.vertexBuffers, StartSlot, NumBuffers, ppVertexBuffers);
  for (UINT i = 0; i < NumBuffers; ++i)
  {
    // A missing array stores zeros, so a stride or offset from an earlier binding never stays with
    // the new buffer.
    state.strides[StartSlot + i] = pStrides ? pStrides[i] : 0;
    state.offsets[StartSlot + i] = pOffsets ? pOffsets[i] : 0;
  }
}

void DeviceContext::IAGetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppVertexBuffers, UINT* pStrides,
                                       UINT* pOffsets)
{
  journal("IAGetVertexBuffers");
  getSlots(state.vertexBuffers, StartSlot, NumBuffers, ppVertexBuffers);
  // Runs even when the caller wants no buffers, since each of the three arrays may be null on its
  // own. From slot 31 with a count of 3, entry 0 holds the bound values and entries 1 and 2 become
  // zero, as getSlots does with its pointers.
  for (UINT i = 0; i < NumBuffers; ++i)
  {
    const std::size_t slot = static_cast<std::size_t>(StartSlot) + i;
    const bool inRange = slot < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;
    if (pStrides)
      pStrides[i] = inRange ? state.strides[slot] : 0;
    if (pOffsets)
      pOffsets[i] = inRange ? state.offsets[slot] : 0;
  }
}

void DeviceContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology)
{
  journal("IASetPrimitiveTopology");
  // Stored unchecked. Whether the topology can be drawn is decided in prepareDraw.
  state.topology = Topology;
}

void DeviceContext::IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* pTopology)
{
  journal("IAGetPrimitiveTopology");
  if (pTopology)
    *pTopology = state.topology;
}

// The depth-stencil view is ignored. The other targets are kept so that OMGetRenderTargets can
// return them, although prepareDraw renders to slot 0 alone.
void DeviceContext::OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                                       ID3D11DepthStencilView*)
{
  journal("OMSetRenderTargets");
  // Too many views drop the call and leave the earlier targets bound. One view fills slot 0 and
  // empties slots 1 to 7; zero views empty all eight.
  if (NumViews > D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT)
    return;
  // Direct3D unbinds the targets above the ones given.
  for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i)
    state.renderTargets[i] =
      ComRef<ID3D11RenderTargetView>(i < NumViews && ppRenderTargetViews ? ppRenderTargetViews[i] : nullptr);
}

void DeviceContext::OMGetRenderTargets(UINT NumViews, ID3D11RenderTargetView** ppRenderTargetViews,
                                       ID3D11DepthStencilView** ppDepthStencilView)
{
  journal("OMGetRenderTargets");
  getSlots(state.renderTargets, 0, NumViews, ppRenderTargetViews);
  // No depth-stencil views exist here.
  if (ppDepthStencilView)
    *ppDepthStencilView = nullptr;
}

void DeviceContext::OMSetBlendState(ID3D11BlendState* pBlendState, const FLOAT BlendFactor[4], UINT SampleMask)
{
  journal("OMSetBlendState");
  state.blendState = ComRef<ID3D11BlendState>(pBlendState);
  // A null factor means all ones in Direct3D, not "keep the last one". This is also the default in
  // BoundState.
  if (BlendFactor)
    std::copy(BlendFactor, BlendFactor + 4, state.blendFactor.begin());
  else
    state.blendFactor = {1.0f, 1.0f, 1.0f, 1.0f};
  state.sampleMask = SampleMask;
}

void DeviceContext::OMGetBlendState(ID3D11BlendState** ppBlendState, FLOAT BlendFactor[4], UINT* pSampleMask)
{
  journal("OMGetBlendState");
  if (ppBlendState)
    state.blendState.copyTo(ppBlendState);
  // The caller's array must have room for four floats, because the pointer carries no length.
  if (BlendFactor)
    std::copy(state.blendFactor.begin(), state.blendFactor.end(), BlendFactor);
  if (pSampleMask)
    *pSampleMask = state.sampleMask;
}

void DeviceContext::OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState, UINT StencilRef)
{
  journal("OMSetDepthStencilState");
  state.depthStencilState = ComRef<ID3D11DepthStencilState>(pDepthStencilState);
  state.stencilReference = StencilRef;
}

void DeviceContext::OMGetDepthStencilState(ID3D11DepthStencilState** ppDepthStencilState, UINT* pStencilRef)
{
  journal("OMGetDepthStencilState");
  if (ppDepthStencilState)
    state.depthStencilState.copyTo(ppDepthStencilState);
  if (pStencilRef)
    *pStencilRef = state.stencilReference;
}

void DeviceContext::RSSetState(ID3D11RasterizerState* pRasterizerState)
{
  journal("RSSetState");
  state.rasterizerState = ComRef<ID3D11RasterizerState>(pRasterizerState);
}

void DeviceContext::RSGetState(ID3D11RasterizerState** ppRasterizerState)
{
  journal("RSGetState");
  if (ppRasterizerState)
    state.rasterizerState.copyTo(ppRasterizerState);
}

void DeviceContext::RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports)
{
  journal("RSSetViewports");
  // Zero viewports with a null pointer pass this test and unbind all of them, after which draws
  // are refused. A count above the limit, or a null pointer with a count, leaves the old viewports
  // in place.
  if (NumViewports > D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE || (NumViewports > 0 && !pViewports))
    return;
  // Records above NumViewports keep their old contents, so readers must go by viewportCount and
  // not by the array's size.
  std::copy(pViewports, pViewports + NumViewports, state.viewports.begin());
  state.viewportCount = NumViewports;
}

void DeviceContext::RSGetViewports(UINT* pNumViewports, D3D11_VIEWPORT* pViewports)
{
  journal("RSGetViewports");
  if (!pNumViewports)
    return;
  // Without an output array this is a query for the count, which lets the caller size its array
  // for a second call.
  if (!pViewports)
  {
    *pNumViewports = state.viewportCount;
    return;
  }
  // Fills the caller's capacity: bound viewports first, zeroed records after them; the count
  // that comes back is the number of records that hold a bound viewport.
  const UINT capacity = *pNumViewports;
  // With two viewports bound, a capacity of 4 gives two records, two zeroed ones and the count 2;
  // a capacity of 1 gives the first record and the count 1.
  const UINT returned = std::min(capacity, state.viewportCount);
  std::copy(state.viewports.begin(), state.viewports.begin() + returned, pViewports);
  std::fill(pViewports + returned, pViewports + capacity, D3D11_VIEWPORT{});
  *pNumViewports = returned;
}

void DeviceContext::ClearState()
{
  journal("ClearState");
  // Assigning a fresh value releases every bound object and brings back the defaults together, so
  // a new field in BoundState is reset without a change here. No GL call is needed, since each
  // draw sets its GL state again.
  state = BoundState{};
}

} // namespace d3dgl
