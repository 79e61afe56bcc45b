// Kodi's pipeline state survives every frame exactly: objects, empty slots, viewports, blend
// factor, sample mask, stencil reference and topology, with the reference counts as before.
#include <cstring>
#include <random>

#include <d3dcompiler.h>

#include "Harness.h"

namespace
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

const char hostShader[] = R"(
struct V { float2 pos : POSITION; };
float4 vs(V v) : SV_POSITION { return float4(v.pos, 0, 1); }
cbuffer Host : register(b0) { float4 tint; };
Texture2D image : register(t0);
SamplerState imageSampler : register(s0);
float4 ps(float4 p : SV_POSITION) : SV_TARGET { return tint * image.Sample(imageSampler, p.xy); }
)";

// Objects of the host's own, to bind in the slots the add-on borrows.
struct HostObjects
{
  explicit HostObjects(ID3D11Device* device)
  {
    Ref<ID3DBlob> vsCode, psCode;
    EXPECT_TRUE(SUCCEEDED(D3DCompile(hostShader, sizeof(hostShader) - 1, "host", nullptr, nullptr, "vs", "vs_4_0", 0,
                                     0, &vsCode.object, nullptr)));
    EXPECT_TRUE(SUCCEEDED(D3DCompile(hostShader, sizeof(hostShader) - 1, "host", nullptr, nullptr, "ps", "ps_4_0", 0,
                                     0, &psCode.object, nullptr)));
    device->CreateVertexShader(vsCode.object->GetBufferPointer(), vsCode.object->GetBufferSize(), nullptr,
                               &vertexShader.object);
    device->CreatePixelShader(psCode.object->GetBufferPointer(), psCode.object->GetBufferSize(), nullptr,
                              &pixelShader.object);
    const D3D11_INPUT_ELEMENT_DESC element = {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0,
                                              D3D11_INPUT_PER_VERTEX_DATA, 0};
    device->CreateInputLayout(&element, 1, vsCode.object->GetBufferPointer(), vsCode.object->GetBufferSize(),
                              &inputLayout.object);
    D3D11_BUFFER_DESC buffer = {};
    buffer.ByteWidth = 256;
    buffer.Usage = D3D11_USAGE_DYNAMIC;
    buffer.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    buffer.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    device->CreateBuffer(&buffer, nullptr, &vertexBuffer.object);
    buffer.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    device->CreateBuffer(&buffer, nullptr, &constantBuffer.object);

    D3D11_BLEND_DESC blend = {};
    blend.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    device->CreateBlendState(&blend, &blendState.object);
    D3D11_RASTERIZER_DESC rasterizer = {};
    rasterizer.FillMode = D3D11_FILL_SOLID;
    rasterizer.CullMode = D3D11_CULL_BACK;
    device->CreateRasterizerState(&rasterizer, &rasterizerState.object);
    D3D11_DEPTH_STENCIL_DESC depth = {};
    depth.DepthEnable = TRUE;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D11_COMPARISON_LESS;
    device->CreateDepthStencilState(&depth, &depthStencilState.object);
    D3D11_SAMPLER_DESC sampler = {};
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    sampler.MaxLOD = D3D11_FLOAT32_MAX;
    device->CreateSamplerState(&sampler, &samplerState.object);

    D3D11_TEXTURE2D_DESC texture = {};
    texture.Width = texture.Height = 2;
    texture.MipLevels = texture.ArraySize = 1;
    texture.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    texture.SampleDesc.Count = 1;
    texture.Usage = D3D11_USAGE_IMMUTABLE;
    texture.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    const std::uint32_t pixels[4] = {~0u, ~0u, ~0u, ~0u};
    const D3D11_SUBRESOURCE_DATA data = {pixels, 8, 0};
    Ref<ID3D11Texture2D> image;
    device->CreateTexture2D(&texture, &data, &image.object);
    device->CreateShaderResourceView(image.object, nullptr, &view.object);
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

// One state of everything the add-on borrows; each object may be the host's or an empty slot.
struct BoundState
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
  D3D11_VIEWPORT viewports[16] = {};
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
};

BoundState randomState(std::mt19937& random, const HostObjects& objects)
{
  auto coin = [&random] { return random() % 2 == 0; };
  auto pick = [&coin](auto* object) { return coin() ? object : nullptr; };
  BoundState state;
  state.vertexShader = pick(objects.vertexShader.object);
  state.pixelShader = pick(objects.pixelShader.object);
  state.inputLayout = pick(objects.inputLayout.object);
  state.vertexBuffer = pick(objects.vertexBuffer.object);
  state.stride = state.vertexBuffer ? 4 * (random() % 8) : 0;
  state.offset = state.vertexBuffer ? 4 * (random() % 8) : 0;
  const D3D11_PRIMITIVE_TOPOLOGY topologies[] = {
      D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST, D3D11_PRIMITIVE_TOPOLOGY_LINELIST,
      D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
      D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP};
  state.topology = topologies[random() % 6];
  state.blendState = pick(objects.blendState.object);
  for (float& factor : state.blendFactor)
    factor = static_cast<float>(random() % 1000) / 999.0f;
  state.sampleMask = static_cast<UINT>(random());
  state.depthStencilState = pick(objects.depthStencilState.object);
  state.stencilRef = random() % 256;
  state.rasterizerState = pick(objects.rasterizerState.object);
  state.viewportCount = random() % 17;
  for (UINT i = 0; i < state.viewportCount; ++i)
    state.viewports[i] = {static_cast<float>(random() % 50), static_cast<float>(random() % 30),
                          static_cast<float>(1 + random() % 60), static_cast<float>(1 + random() % 40),
                          static_cast<float>(random() % 10) / 20.0f, 0.5f + static_cast<float>(random() % 10) / 20.0f};
  state.constantBuffer = pick(objects.constantBuffer.object);
  state.view = pick(objects.view.object);
  state.samplerState = pick(objects.samplerState.object);
  return state;
}

template <class Interface>
void expectSameAndRelease(Interface* got, Interface* expected, const char* slot)
{
  EXPECT_EQ(got, expected) << slot;
  if (got)
    got->Release();
}

void expectBound(ID3D11DeviceContext* context, const BoundState& want)
{
  ID3D11VertexShader* vertexShader = nullptr;
  context->VSGetShader(&vertexShader, nullptr, nullptr);
  expectSameAndRelease(vertexShader, want.vertexShader, "vertex shader");
  ID3D11PixelShader* pixelShader = nullptr;
  context->PSGetShader(&pixelShader, nullptr, nullptr);
  expectSameAndRelease(pixelShader, want.pixelShader, "pixel shader");
  ID3D11InputLayout* inputLayout = nullptr;
  context->IAGetInputLayout(&inputLayout);
  expectSameAndRelease(inputLayout, want.inputLayout, "input layout");
  ID3D11Buffer* vertexBuffer = nullptr;
  UINT stride = 99, offset = 99;
  context->IAGetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
  expectSameAndRelease(vertexBuffer, want.vertexBuffer, "vertex buffer");
  EXPECT_EQ(stride, want.stride);
  EXPECT_EQ(offset, want.offset);
  D3D11_PRIMITIVE_TOPOLOGY topology;
  context->IAGetPrimitiveTopology(&topology);
  EXPECT_EQ(topology, want.topology);
  ID3D11BlendState* blendState = nullptr;
  FLOAT blendFactor[4];
  UINT sampleMask = 0;
  context->OMGetBlendState(&blendState, blendFactor, &sampleMask);
  expectSameAndRelease(blendState, want.blendState, "blend state");
  EXPECT_EQ(std::memcmp(blendFactor, want.blendFactor, sizeof(blendFactor)), 0);
  EXPECT_EQ(sampleMask, want.sampleMask);
  ID3D11DepthStencilState* depthStencilState = nullptr;
  UINT stencilRef = 0;
  context->OMGetDepthStencilState(&depthStencilState, &stencilRef);
  expectSameAndRelease(depthStencilState, want.depthStencilState, "depth-stencil state");
  EXPECT_EQ(stencilRef, want.stencilRef);
  ID3D11RasterizerState* rasterizerState = nullptr;
  context->RSGetState(&rasterizerState);
  expectSameAndRelease(rasterizerState, want.rasterizerState, "rasterizer state");
  UINT viewportCount = 16;
  D3D11_VIEWPORT viewports[16];
  context->RSGetViewports(&viewportCount, viewports);
  ASSERT_EQ(viewportCount, want.viewportCount);
  EXPECT_EQ(std::memcmp(viewports, want.viewports, viewportCount * sizeof(D3D11_VIEWPORT)), 0);
  ID3D11Buffer* constantBuffer = nullptr;
  context->PSGetConstantBuffers(0, 1, &constantBuffer);
  expectSameAndRelease(constantBuffer, want.constantBuffer, "constant buffer");
  ID3D11ShaderResourceView* view = nullptr;
  context->PSGetShaderResources(0, 1, &view);
  expectSameAndRelease(view, want.view, "shader resource");
  ID3D11SamplerState* samplerState = nullptr;
  context->PSGetSamplers(0, 1, &samplerState);
  expectSameAndRelease(samplerState, want.samplerState, "sampler");
}

TEST(HostState, SurvivesEveryFrameExactly)
{
  Harness harness(64, 36);
  HostObjects objects(harness.target.device());
  harness.create();
  ASSERT_TRUE(harness.host.start(2, 44100, 16));

  auto counts = [&objects] {
    return std::vector<ULONG>{referenceCount(objects.vertexShader.object),   referenceCount(objects.pixelShader.object),
                              referenceCount(objects.inputLayout.object),    referenceCount(objects.vertexBuffer.object),
                              referenceCount(objects.constantBuffer.object), referenceCount(objects.blendState.object),
                              referenceCount(objects.rasterizerState.object),
                              referenceCount(objects.depthStencilState.object),
                              referenceCount(objects.samplerState.object),   referenceCount(objects.view.object)};
  };

  std::mt19937 random(20261216);
  for (int round = 0; round < 200; ++round)
  {
    SCOPED_TRACE("round " + std::to_string(round));
    // Every preset in turn: preset 0 draws four strips more than the scenes.
    harness.host.loadPreset(round % 7);
    const BoundState state = randomState(random, objects);
    state.bind(harness.target.context());
    const std::vector<ULONG> before = counts();
    harness.host.render();
    expectBound(harness.target.context(), state);
    EXPECT_EQ(counts(), before);
  }
  harness.host.stop();
}

TEST(HostState, FrameMakesItsCallsInOrder)
{
  Harness harness(64, 36);
  harness.create();
  ASSERT_TRUE(harness.host.start(2, 44100, 16));
  const std::vector<std::string> gets = {
      "VSGetShader",          "PSGetShader",         "IAGetInputLayout",     "IAGetVertexBuffers",
      "IAGetPrimitiveTopology", "OMGetBlendState",   "OMGetDepthStencilState", "RSGetState",
      "RSGetViewports",       "PSGetConstantBuffers", "PSGetShaderResources", "PSGetSamplers"};
  const std::vector<std::string> sets = {
      "RSSetViewports", "RSSetState",          "OMSetBlendState",       "OMSetDepthStencilState",
      "VSSetShader",    "PSSetShader",         "IASetInputLayout",      "PSSetConstantBuffers",
      "PSSetShaderResources", "PSSetSamplers", "IASetVertexBuffers"};
  const std::vector<std::string> restores = {
      "VSSetShader",          "PSSetShader",          "IASetInputLayout",     "IASetVertexBuffers",
      "IASetPrimitiveTopology", "OMSetBlendState",    "OMSetDepthStencilState", "RSSetState",
      "RSSetViewports",       "PSSetConstantBuffers", "PSSetShaderResources", "PSSetSamplers"};

  for (int preset : {0, 3})
  {
    SCOPED_TRACE("preset " + std::to_string(preset));
    harness.host.loadPreset(preset);
    harness.host.render(); // the change is seen here
    standin::startJournal();
    harness.host.render();
    const std::vector<std::string> calls = standin::stopJournal();

    std::vector<std::string> expected = {"Map", "Unmap", "Map", "Unmap"};
    expected.insert(expected.end(), gets.begin(), gets.end());
    expected.insert(expected.end(), sets.begin(), sets.end());
    expected.insert(expected.end(), {"IASetPrimitiveTopology", "Draw", "IASetPrimitiveTopology"});
    if (preset == 0)
      expected.insert(expected.end(), {"Draw", "Draw", "Draw", "Draw"});
    expected.insert(expected.end(), restores.begin(), restores.end());
    EXPECT_EQ(calls, expected);
  }
  harness.host.stop();
}

} // namespace
