// The host's side of the state the add-on borrows for a frame: objects of the host's own for
// every borrowed slot, one bound state of all of them, its read-back, and random states.
#pragma once

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <d3d11.h>
#include <d3dcompiler.h>

namespace hoststate
{

template <class Interface>
struct Ref
{
  Interface* object = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref()
  {
    if (object)
      object->Release();
  }
};

template <class Interface>
ULONG referenceCount(Interface* object)
{
  object->AddRef();
  return object->Release();
}

constexpr char hostProgram[] = R"(
float4 vs(float2 pos : POSITION) : SV_POSITION { return float4(pos, 0, 1); }
cbuffer Tint : register(b0) { float4 tint; };
Texture2D image : register(t0);
SamplerState nearest : register(s0);
float4 ps(float4 p : SV_POSITION) : SV_TARGET { return tint * image.Sample(nearest, p.xy); }
)";

// One object of the host's own for each slot the add-on borrows.
struct HostObjects
{
  explicit HostObjects(ID3D11Device* device)
  {
    Ref<ID3DBlob> vsCode, psCode;
    D3DCompile(hostProgram, sizeof(hostProgram) - 1, "host", nullptr, nullptr, "vs", "vs_4_0", 0, 0,
               &vsCode.object, nullptr);
    D3DCompile(hostProgram, sizeof(hostProgram) - 1, "host", nullptr, nullptr, "ps", "ps_4_0", 0, 0,
               &psCode.object, nullptr);
    if (!vsCode.object || !psCode.object)
      return;
    device->CreateVertexShader(vsCode.object->GetBufferPointer(), vsCode.object->GetBufferSize(), nullptr,
                               &vertexShader.object);
    device->CreatePixelShader(psCode.object->GetBufferPointer(), psCode.object->GetBufferSize(), nullptr,
                              &pixelShader.object);
    const D3D11_INPUT_ELEMENT_DESC element = {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0,
                                              D3D11_INPUT_PER_VERTEX_DATA, 0};
    device->CreateInputLayout(&element, 1, vsCode.object->GetBufferPointer(), vsCode.object->GetBufferSize(),
                              &inputLayout.object);

    D3D11_BUFFER_DESC buffer = {};
    buffer.ByteWidth = 64;
    buffer.Usage = D3D11_USAGE_DYNAMIC;
    buffer.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    buffer.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    device->CreateBuffer(&buffer, nullptr, &vertexBuffer.object);
    buffer.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    device->CreateBuffer(&buffer, nullptr, &constantBuffer.object);

    D3D11_BLEND_DESC blend = {};
    blend.RenderTarget[0].BlendEnable = TRUE;
    blend.RenderTarget[0].SrcBlend = D3D11_BLEND_BLEND_FACTOR;
    blend.RenderTarget[0].DestBlend = D3D11_BLEND_ZERO;
    blend.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
    blend.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
    blend.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
    blend.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
    blend.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    device->CreateBlendState(&blend, &blendState.object);
    D3D11_RASTERIZER_DESC rasterizer = {};
    rasterizer.FillMode = D3D11_FILL_SOLID;
    rasterizer.CullMode = D3D11_CULL_FRONT;
    device->CreateRasterizerState(&rasterizer, &rasterizerState.object);
    D3D11_DEPTH_STENCIL_DESC depth = {};
    depth.DepthEnable = TRUE;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D11_COMPARISON_GREATER;
    device->CreateDepthStencilState(&depth, &depthStencilState.object);
    D3D11_SAMPLER_DESC sampler = {};
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.MaxLOD = D3D11_FLOAT32_MAX;
    device->CreateSamplerState(&sampler, &samplerState.object);

    D3D11_TEXTURE2D_DESC texture = {};
    texture.Width = texture.Height = 1;
    texture.MipLevels = texture.ArraySize = 1;
    texture.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    texture.SampleDesc.Count = 1;
    texture.Usage = D3D11_USAGE_IMMUTABLE;
    texture.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    const unsigned pixel = 0xff336699u;
    const D3D11_SUBRESOURCE_DATA data = {&pixel, 4, 0};
    Ref<ID3D11Texture2D> image;
    device->CreateTexture2D(&texture, &data, &image.object);
    if (image.object)
      device->CreateShaderResourceView(image.object, nullptr, &view.object);
  }

  bool complete() const
  {
    return vertexShader.object && pixelShader.object && inputLayout.object && vertexBuffer.object &&
           constantBuffer.object && blendState.object && rasterizerState.object && depthStencilState.object &&
           samplerState.object && view.object;
  }

  std::vector<ULONG> referenceCounts() const
  {
    return {referenceCount(vertexShader.object),      referenceCount(pixelShader.object),
            referenceCount(inputLayout.object),       referenceCount(vertexBuffer.object),
            referenceCount(constantBuffer.object),    referenceCount(blendState.object),
            referenceCount(rasterizerState.object),   referenceCount(depthStencilState.object),
            referenceCount(samplerState.object),      referenceCount(view.object)};
  }

  Ref<ID3D11VertexShader> vertexShader;
  Ref<ID3D11PixelShader> pixelShader;
  Ref<ID3D11InputLayout> inputLayout;
  Ref<ID3D11Buffer> vertexBuffer;
  Ref<ID3D11Buffer> constantBuffer;
  Ref<ID3D11BlendState> blendState;
  Ref<ID3D11RasterizerState> rasterizerState;
  Ref<ID3D11DepthStencilState> depthStencilState;
  Ref<ID3D11SamplerState> samplerState;
  Ref<ID3D11ShaderResourceView> view;
};

// Everything a frame borrows, as the host binds it or reads it back.
struct HostState
{
  ID3D11VertexShader* vertexShader = nullptr;
  ID3D11PixelShader* pixelShader = nullptr;
  ID3D11InputLayout* inputLayout = nullptr;
  ID3D11Buffer* vertexBuffer = nullptr;
  UINT stride = 0;
  UINT offset = 0;
  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  ID3D11BlendState* blendState = nullptr;
  FLOAT blendFactor[4] = {};
  UINT sampleMask = 0;
  ID3D11DepthStencilState* depthStencilState = nullptr;
  UINT stencilRef = 0;
  ID3D11RasterizerState* rasterizerState = nullptr;
  UINT viewportCount = 0;
  D3D11_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
  ID3D11Buffer* constantBuffer = nullptr;
  ID3D11ShaderResourceView* view = nullptr;
  ID3D11SamplerState* samplerState = nullptr;

  void bind(ID3D11DeviceContext* context) const
  {
    context->VSSetShader(vertexShader, nullptr, 0);
    context->PSSetShader(pixelShader, nullptr, 0);
    context->IASetInputLayout(inputLayout);
    context->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
    context->IASetPrimitiveTopology(topology);
    context->OMSetBlendState(blendState, blendFactor, sampleMask);
    context->OMSetDepthStencilState(depthStencilState, stencilRef);
    context->RSSetState(rasterizerState);
    context->RSSetViewports(viewportCount, viewports);
    context->PSSetConstantBuffers(0, 1, &constantBuffer);
    context->PSSetShaderResources(0, 1, &view);
    context->PSSetSamplers(0, 1, &samplerState);
  }

  // Reads the state back; the references the Get calls add are given back at once, since
  // only the identity of each object is compared.
  static HostState read(ID3D11DeviceContext* context)
  {
    HostState state;
    context->VSGetShader(&state.vertexShader, nullptr, nullptr);
    context->PSGetShader(&state.pixelShader, nullptr, nullptr);
    context->IAGetInputLayout(&state.inputLayout);
    context->IAGetVertexBuffers(0, 1, &state.vertexBuffer, &state.stride, &state.offset);
    context->IAGetPrimitiveTopology(&state.topology);
    context->OMGetBlendState(&state.blendState, state.blendFactor, &state.sampleMask);
    context->OMGetDepthStencilState(&state.depthStencilState, &state.stencilRef);
    context->RSGetState(&state.rasterizerState);
    state.viewportCount = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
    context->RSGetViewports(&state.viewportCount, state.viewports);
    context->PSGetConstantBuffers(0, 1, &state.constantBuffer);
    context->PSGetShaderResources(0, 1, &state.view);
    context->PSGetSamplers(0, 1, &state.samplerState);
    for (IUnknown* object : std::initializer_list<IUnknown*>{
             state.vertexShader, state.pixelShader, state.inputLayout, state.vertexBuffer, state.blendState,
             state.depthStencilState, state.rasterizerState, state.constantBuffer, state.view, state.samplerState})
      if (object)
        object->Release();
    return state;
  }
};

inline std::string differences(const HostState& got, const HostState& want)
{
  std::string text;
  auto check = [&text](bool same, const char* what) {
    if (!same)
      text += std::string(what) + " ";
  };
  check(got.vertexShader == want.vertexShader, "vertex-shader");
  check(got.pixelShader == want.pixelShader, "pixel-shader");
  check(got.inputLayout == want.inputLayout, "input-layout");
  check(got.vertexBuffer == want.vertexBuffer && got.stride == want.stride && got.offset == want.offset,
        "vertex-buffer");
  check(got.topology == want.topology, "topology");
  check(got.blendState == want.blendState, "blend-state");
  check(std::memcmp(got.blendFactor, want.blendFactor, sizeof(got.blendFactor)) == 0, "blend-factor");
  check(got.sampleMask == want.sampleMask, "sample-mask");
  check(got.depthStencilState == want.depthStencilState, "depth-stencil-state");
  check(got.stencilRef == want.stencilRef, "stencil-reference");
  check(got.rasterizerState == want.rasterizerState, "rasterizer-state");
  check(got.viewportCount == want.viewportCount &&
            std::memcmp(got.viewports, want.viewports, want.viewportCount * sizeof(D3D11_VIEWPORT)) == 0,
        "viewports");
  check(got.constantBuffer == want.constantBuffer, "constant-buffer");
  check(got.view == want.view, "shader-resource");
  check(got.samplerState == want.samplerState, "sampler");
  return text;
}

inline HostState randomState(std::mt19937& random, const HostObjects& objects)
{
  auto either = [&random](auto* object) { return random() % 2 ? object : nullptr; };
  auto anyFloat = [&random] { return std::uniform_real_distribution<float>(-2.0f, 2.0f)(random); };
  HostState state;
  state.vertexShader = either(objects.vertexShader.object);
  state.pixelShader = either(objects.pixelShader.object);
  state.inputLayout = either(objects.inputLayout.object);
  state.vertexBuffer = either(objects.vertexBuffer.object);
  state.stride = state.vertexBuffer ? 4 * (random() % 16) : 0;
  state.offset = state.vertexBuffer ? 4 * (random() % 16) : 0;
  const D3D11_PRIMITIVE_TOPOLOGY topologies[] = {
      D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST,    D3D11_PRIMITIVE_TOPOLOGY_LINELIST,
      D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP};
  state.topology = topologies[random() % 6];
  state.blendState = either(objects.blendState.object);
  for (float& factor : state.blendFactor)
    factor = anyFloat();
  state.sampleMask = static_cast<UINT>(random());
  state.depthStencilState = either(objects.depthStencilState.object);
  state.stencilRef = random() % 256;
  state.rasterizerState = either(objects.rasterizerState.object);
  state.viewportCount = random() % (D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE + 1);
  for (UINT i = 0; i < state.viewportCount; ++i)
  {
    const float minDepth = std::uniform_real_distribution<float>(0.0f, 0.5f)(random);
    state.viewports[i] = {anyFloat() * 8.0f, anyFloat() * 8.0f, 1.0f + std::abs(anyFloat()) * 8.0f,
                          1.0f + std::abs(anyFloat()) * 8.0f, minDepth,
                          minDepth + std::uniform_real_distribution<float>(0.0f, 0.5f)(random)};
  }
  state.constantBuffer = either(objects.constantBuffer.object);
  state.view = either(objects.view.object);
  state.samplerState = either(objects.samplerState.object);
  return state;
}

} // namespace hoststate
