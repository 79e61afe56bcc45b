// The host's side of the Direct3D state a frame runs in: objects of the host's own, two of each
// kind, and random states that put one of them, or nothing, in every slot the device context has.
#pragma once

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include <d3d11.h>

#include "d3dgl/testing.h"
#include "orvane/ComRef.h"
#include "support/Programs.h"

namespace hoststate
{
using orvane::ComRef;

// COM offers no call that only reads a count, so this takes one reference and gives it back: with
// one owner, AddRef makes the count 2 and Release returns 1. The object must not be null, as both
// calls go through it.
template <class Interface>
ULONG referenceCount(Interface* object)
{
  object->AddRef();
  return object->Release();
}

// Two of a kind, so that a slot handed back the other one, or another slot's, shows.
template <class Interface>
using Pair = std::array<ComRef<Interface>, 2>;

// The entry points have to be named vs and ps, since makeProgram compiles those two. The pixel
// program reads a constant buffer, a texture and a sampler, each from slot 0 of its kind.
constexpr char hostProgram[] = R"(
float4 vs(float2 pos : POSITION) : SV_POSITION { return float4(pos, 0, 1); }
cbuffer Tint : register(b0) { float4 tint; };
Texture2D image : register(t0);
SamplerState nearest : register(s0);
float4 ps(float4 p : SV_POSITION) : SV_TARGET { return tint * image.Sample(nearest, p.xy); }
)";

struct HostObjects
{
  // `width` and `height` are those of the host's render targets.
  HostObjects(ID3D11Device* device, UINT width, UINT height)
  {
    // One description serves both buffer kinds, with BindFlags filled in before each creation. 64
    // bytes is a multiple of 16, which Direct3D 11 demands of constant buffers.
    D3D11_BUFFER_DESC buffer = {};
    buffer.ByteWidth = 64;
    buffer.Usage = D3D11_USAGE_DYNAMIC;
    buffer.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    D3D11_BLEND_DESC blend = {};
    // Colour is scaled by the blend factor and replaces what is in the target, so the factor given
    // to OMSetBlendState changes what the host draws: 0.5 halves the colour. Alpha passes
    // unscaled.
    blend.RenderTarget[0] = {TRUE,
                             D3D11_BLEND_BLEND_FACTOR,
                             D3D11_BLEND_ZERO,
                             D3D11_BLEND_OP_ADD,
                             D3D11_BLEND_ONE,
                             D3D11_BLEND_ZERO,
                             D3D11_BLEND_OP_ADD,
                             D3D11_COLOR_WRITE_ENABLE_ALL};
    D3D11_RASTERIZER_DESC rasterizer = {};
    rasterizer.FillMode = D3D11_FILL_SOLID;
    // Culling front faces, like the GREATER depth test below, differs from Direct3D 11's defaults
    // of culling back faces and LESS.
    rasterizer.CullMode = D3D11_CULL_FRONT;
    D3D11_DEPTH_STENCIL_DESC depth = {};
    depth.DepthEnable = TRUE;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D11_COMPARISON_GREATER;
    D3D11_SAMPLER_DESC sampler = {};
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.MaxLOD = D3D11_FLOAT32_MAX;
    D3D11_TEXTURE2D_DESC image = {};
    image.Width = image.Height = 1;
    image.MipLevels = image.ArraySize = 1;
    image.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    image.SampleDesc.Count = 1;
    image.Usage = D3D11_USAGE_IMMUTABLE;
    image.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    const unsigned pixel = 0xff336699u;
    // An immutable texture must be given its data at creation. The row pitch is 4 bytes, one RGBA8
    // pixel.
    const D3D11_SUBRESOURCE_DATA imageData = {&pixel, 4, 0};
    // Format, mip count and sample count carry over from the image. Usage has to change, because
    // an immutable texture cannot be a render target.
    D3D11_TEXTURE2D_DESC target = image;
    target.Width = width;
    target.Height = height;
    target.Usage = D3D11_USAGE_DEFAULT;
    target.BindFlags = D3D11_BIND_RENDER_TARGET;

    // Failed creations are not reported here, apart from the test failures makeProgram raises;
    // they show as null members in complete().
    for (std::size_t i = 0; i < 2; ++i)
    {
      const support::Program program = support::makeProgram(
        device, hostProgram, {{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}});
      vertexShaders[i] = program.vertexShader;
      pixelShaders[i] = program.pixelShader;
      inputLayouts[i] = program.inputLayout;
      buffer.BindFlags = D3D11_BIND_VERTEX_BUFFER;
      device->CreateBuffer(&buffer, nullptr, vertexBuffers[i].put());
      buffer.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
      device->CreateBuffer(&buffer, nullptr, constantBuffers[i].put());
      device->CreateBlendState(&blend, blendStates[i].put());
      device->CreateRasterizerState(&rasterizer, rasterizerStates[i].put());
      device->CreateDepthStencilState(&depth, depthStencilStates[i].put());
      device->CreateSamplerState(&sampler, samplers[i].put());
      // Only the views are kept. A view holds a reference to its texture, which therefore outlives
      // this local.
      ComRef<ID3D11Texture2D> texture;
      if (SUCCEEDED(device->CreateTexture2D(&image, &imageData, texture.put())))
        device->CreateShaderResourceView(texture.get(), nullptr, views[i].put());
      if (SUCCEEDED(device->CreateTexture2D(&target, nullptr, texture.put())))
        device->CreateRenderTargetView(texture.get(), nullptr, targetViews[i].put());
    }
  }

  bool complete() const
  {
    bool all = true;
    forEach([&all](IUnknown* object) { all = all && object; });
    return all;
  }

  // Needs complete() to be true, as referenceCount calls through each pointer. The order is that
  // of forEach, two entries a kind, so lists taken at different times compare entry by entry:
  // entry 7 is vertexBuffers[1].
  std::vector<ULONG> referenceCounts() const
  {
    std::vector<ULONG> counts;
    forEach([&counts](IUnknown* object) { counts.push_back(referenceCount(object)); });
    return counts;
  }

  Pair<ID3D11VertexShader> vertexShaders;
  Pair<ID3D11PixelShader> pixelShaders;
  Pair<ID3D11InputLayout> inputLayouts;
  Pair<ID3D11Buffer> vertexBuffers;
  Pair<ID3D11Buffer> constantBuffers;
  Pair<ID3D11BlendState> blendStates;
  Pair<ID3D11RasterizerState> rasterizerStates;
  Pair<ID3D11DepthStencilState> depthStencilStates;
  Pair<ID3D11SamplerState> samplers;
  Pair<ID3D11ShaderResourceView> views;
  Pair<ID3D11RenderTargetView> targetViews;

private:
  // The one list of kinds behind complete() and referenceCounts(): a pair missing here would be
  // neither checked nor counted. The inner lambda is generic because each pair has its own
  // interface type.
  template <class Visit>
  void forEach(Visit visit) const
  {
    auto pair = [&visit](const auto& objects)
    {
      for (const auto& object : objects)
        visit(object.get());
    };
    pair(vertexShaders);
    pair(pixelShaders);
    pair(inputLayouts);
    pair(vertexBuffers);
    pair(constantBuffers);
    pair(blendStates);
    pair(rasterizerStates);
    pair(depthStencilStates);
    pair(samplers);
    pair(views);
    pair(targetViews);
  }
};

// One of the pair or nothing, a third of the time each.
template <class Interface>
Interface* anyOf(std::mt19937& random, const Pair<Interface>& objects)
{
  const std::size_t pick = random() % 3;
  return pick < 2 ? objects[pick].get() : nullptr;
}

// The numbers are drawn in a fixed order, so an equally seeded generator repeats the state, and an
// added draw changes everything after it. The slots take raw pointers without a reference, so
// `objects` must outlive the state's use.
inline d3dgl::ContextState randomState(std::mt19937& random, const HostObjects& objects)
{
  auto anyFloat = [&random] { return std::uniform_real_distribution<float>(-2.0f, 2.0f)(random); };
  d3dgl::ContextState state;
  state.vertexShader = anyOf(random, objects.vertexShaders);
  state.pixelShader = anyOf(random, objects.pixelShaders);
  state.inputLayout = anyOf(random, objects.inputLayouts);
  for (std::size_t slot = 0; slot < state.vertexBuffers.size(); ++slot)
  {
    state.vertexBuffers[slot] = anyOf(random, objects.vertexBuffers);
    // Strides and offsets are multiples of 4 from 0 to 60, drawn for empty slots too.
    state.strides[slot] = 4 * (random() % 16);
    state.offsets[slot] = 4 * (random() % 16);
  }
  const D3D11_PRIMITIVE_TOPOLOGY topologies[] = {
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST,    D3D11_PRIMITIVE_TOPOLOGY_LINELIST,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP};
  // The 6 must stay the number of topologies listed above.
  state.topology = topologies[random() % 6];
  for (ID3D11Buffer*& buffer : state.constantBuffers)
    buffer = anyOf(random, objects.constantBuffers);
  for (ID3D11ShaderResourceView*& view : state.shaderResources)
    view = anyOf(random, objects.views);
  for (ID3D11SamplerState*& sampler : state.samplers)
    sampler = anyOf(random, objects.samplers);
  state.rasterizerState = anyOf(random, objects.rasterizerStates);
  // The added 1 makes the full count possible as well as 0: 0 to 16 viewports.
  state.viewportCount = random() % (D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE + 1);
  for (UINT i = 0; i < state.viewportCount; ++i)
  {
    // Two halves of at most 0.5 keep the depth range ordered and within 0 to 1, as Direct3D
    // requires: 0.3 and 0.4 give 0.3 to 0.7.
    const float minDepth = std::uniform_real_distribution<float>(0.0f, 0.5f)(random);
    // Corners lie between -16 and 16, often at fractions of a pixel; sides are 1 to 17, so never
    // empty.
    state.viewports[i] = {anyFloat() * 8.0f,
                          anyFloat() * 8.0f,
                          1.0f + std::abs(anyFloat()) * 8.0f,
                          1.0f + std::abs(anyFloat()) * 8.0f,
                          minDepth,
                          minDepth + std::uniform_real_distribution<float>(0.0f, 0.5f)(random)};
  }
  state.blendState = anyOf(random, objects.blendStates);
  for (float& factor : state.blendFactor)
    factor = anyFloat();
  state.sampleMask = static_cast<UINT>(random());
  state.depthStencilState = anyOf(random, objects.depthStencilStates);
  // The stencil reference has 8 bits, hence 0 to 255.
  state.stencilReference = random() % 256;
  // None, one or both of the host's targets, either of them first.
  const std::size_t targets = random() % 3;
  const std::size_t first = random() % 2;
  // With two targets and `first` 1, slot 0 gets target 1 and slot 1 gets target 0. The same target
  // never lands in both slots, which Direct3D does not allow.
  for (std::size_t i = 0; i < targets; ++i)
    state.renderTargets[i] = objects.targetViews[(first + i) % 2].get();
  return state;
}

// Binds all of `state` with the context's Set calls, as a host does.
inline void bind(ID3D11DeviceContext* context, const d3dgl::ContextState& state)
{
  context->VSSetShader(state.vertexShader, nullptr, 0);
  context->PSSetShader(state.pixelShader, nullptr, 0);
  context->IASetInputLayout(state.inputLayout);
  // Whole arrays are passed, nulls included, so an empty slot in `state` also unbinds what the
  // context had there.
  context->IASetVertexBuffers(0, static_cast<UINT>(state.vertexBuffers.size()), state.vertexBuffers.data(),
                              state.strides.data(), state.offsets.data());
  context->IASetPrimitiveTopology(state.topology);
  context->PSSetConstantBuffers(0, static_cast<UINT>(state.constantBuffers.size()), state.constantBuffers.data());
  context->PSSetShaderResources(0, static_cast<UINT>(state.shaderResources.size()), state.shaderResources.data());
  context->PSSetSamplers(0, static_cast<UINT>(state.samplers.size()), state.samplers.data());
  context->RSSetState(state.rasterizerState);
  context->RSSetViewports(state.viewportCount, state.viewports.data());
  context->OMSetBlendState(state.blendState, state.blendFactor.data(), state.sampleMask);
  context->OMSetDepthStencilState(state.depthStencilState, state.stencilReference);
  // No depth view is bound, whatever depth-stencil state was set.
  context->OMSetRenderTargets(static_cast<UINT>(state.renderTargets.size()), state.renderTargets.data(), nullptr);
}

} // namespace hoststate
