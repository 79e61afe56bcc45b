// Bound-state bookkeeping, reference counts, object lifetimes, descriptor checks and the test hooks
// (fault injection, journal) of the Direct3D 11 layer.
#include <d3d11.h>
#include <d3dcompiler.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3dgl/testing.h"
#include "shaders/Scene.h"
#include "support/Leftovers.h"
#include "support/Programs.h"

namespace
{
// The count an object has right now (AddRef and Release cancel out).
ULONG references(IUnknown* object)
{
  // AddRef alone would report one too many; the value comes from Release, once the extra reference
  // is gone again. The object must still be alive.
  object->AddRef();
  return object->Release();
}

// Device and context are raw pointers, and tests call Release by hand, because the counts
// themselves are what is checked. A test has to give back each reference it takes, or TearDown
// reports a leftover.
class ContextState : public ::testing::Test
{
protected:
  void SetUp() override
  {
    leftovers.reset();
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                                nullptr, &context),
              S_OK);
    const char* source = R"(
struct V { float2 pos : POSITION; float4 color : COLOR; };
struct P { float4 pos : SV_POSITION; float4 color : COLOR; };
P vs(V input) { P o; o.pos = float4(input.pos, 0, 1); o.color = input.color; return o; }
float4 ps(P input) : SV_TARGET { return input.color; }
)";
    // Both stages come from one source, chosen by entry point. The vertex bytecode is kept because
    // CreateInputLayout also needs it, to match elements with the shader's inputs.
    vsCode = support::compile(source, "vs", "vs_4_0");
    psCode = support::compile(source, "ps", "ps_4_0");
    ASSERT_TRUE(vsCode && psCode);
  }

  void TearDown() override
  {
    // A fault that was armed but not reached must not carry over into the next test.
    d3dgl::clearFaults();
    vsCode.reset();
    psCode.reset();
    // Either pointer may be null: SetUp can fail before they are filled, and the test that
    // releases the device early sets both to null.
    if (context)
      context->Release();
    if (device)
      device->Release();
    EXPECT_EQ(leftovers.text(), "") << "objects outlived their device";
  }

  // The caller owns the one reference returned. EXPECT is used because gtest's ASSERT cannot stand
  // in a function that returns a value, so a failed creation is reported and yields null. The
  // default of 64 bytes is a multiple of 16, so it also suits constant buffers.
  ID3D11Buffer* makeBuffer(UINT bindFlags, UINT size = 64)
  {
    const D3D11_BUFFER_DESC desc{size, D3D11_USAGE_DYNAMIC, bindFlags, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    EXPECT_EQ(device->CreateBuffer(&desc, nullptr, &buffer), S_OK);
    return buffer;
  }

  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  support::ComRef<ID3DBlob> vsCode;
  support::ComRef<ID3DBlob> psCode;
  Leftovers leftovers;
};

TEST_F(ContextState, EveryGetReturnsWhatWasSetWithOneMoreReference)
{
  ID3D11VertexShader* vertexShader = nullptr;
  ID3D11PixelShader* pixelShader = nullptr;
  ID3D11InputLayout* layout = nullptr;
  ASSERT_EQ(device->CreateVertexShader(vsCode->GetBufferPointer(), vsCode->GetBufferSize(), nullptr, &vertexShader),
            S_OK);
  ASSERT_EQ(device->CreatePixelShader(psCode->GetBufferPointer(), psCode->GetBufferSize(), nullptr, &pixelShader),
            S_OK);
  const D3D11_INPUT_ELEMENT_DESC elements[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
  ASSERT_EQ(device->CreateInputLayout(elements, 2, vsCode->GetBufferPointer(), vsCode->GetBufferSize(), &layout), S_OK);
  ID3D11Buffer* vertices = makeBuffer(D3D11_BIND_VERTEX_BUFFER);
  ID3D11Buffer* constants = makeBuffer(D3D11_BIND_CONSTANT_BUFFER);
  D3D11_BLEND_DESC blendDesc{};
  blendDesc.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
  ID3D11BlendState* blend = nullptr;
  ASSERT_EQ(device->CreateBlendState(&blendDesc, &blend), S_OK);
  const D3D11_RASTERIZER_DESC rasterizerDesc{
    D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
  ID3D11RasterizerState* rasterizer = nullptr;
  ASSERT_EQ(device->CreateRasterizerState(&rasterizerDesc, &rasterizer), S_OK);
  const D3D11_DEPTH_STENCIL_DESC depthDesc{};
  ID3D11DepthStencilState* depth = nullptr;
  ASSERT_EQ(device->CreateDepthStencilState(&depthDesc, &depth), S_OK);
  D3D11_SAMPLER_DESC samplerDesc{};
  samplerDesc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  samplerDesc.AddressU = samplerDesc.AddressV = samplerDesc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  samplerDesc.MaxLOD = D3D11_FLOAT32_MAX;
  ID3D11SamplerState* sampler = nullptr;
  ASSERT_EQ(device->CreateSamplerState(&samplerDesc, &sampler), S_OK);
  D3D11_TEXTURE2D_DESC textureDesc{
    4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
  ID3D11Texture2D* texture = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&textureDesc, nullptr, &texture), S_OK);
  ID3D11ShaderResourceView* view = nullptr;
  ASSERT_EQ(device->CreateShaderResourceView(texture, nullptr, &view), S_OK);

  // The texture is left out because only its view is bound. The order here is repeated in the list
  // of results, as the two are compared by index.
  const std::vector<IUnknown*> objects{vertexShader, pixelShader, layout, vertices, constants,
                                       blend,        rasterizer,  depth,  sampler,  view};
  std::vector<ULONG> before;
  // The starting counts are measured rather than assumed to be 1, since other objects or the layer
  // itself may hold references to an object.
  for (IUnknown* object : objects)
    before.push_back(references(object));

  // Stride, offset, blend factor, sample mask and stencil reference all differ from their
  // defaults, so a Get that answered with defaults would be caught.
  const UINT stride = 28, offset = 4;
  const float factor[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  context->VSSetShader(vertexShader, nullptr, 0);
  context->PSSetShader(pixelShader, nullptr, 0);
  context->IASetInputLayout(layout);
  context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
  context->PSSetConstantBuffers(0, 1, &constants);
  context->OMSetBlendState(blend, factor, 0x0f0f0f0f);
  context->RSSetState(rasterizer);
  context->OMSetDepthStencilState(depth, 7);
  context->PSSetSamplers(0, 1, &sampler);
  context->PSSetShaderResources(0, 1, &view);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);

  ID3D11VertexShader* gotVertexShader = nullptr;
  ID3D11PixelShader* gotPixelShader = nullptr;
  ID3D11InputLayout* gotLayout = nullptr;
  ID3D11Buffer* gotVertices = nullptr;
  ID3D11Buffer* gotConstants = nullptr;
  ID3D11BlendState* gotBlend = nullptr;
  ID3D11RasterizerState* gotRasterizer = nullptr;
  ID3D11DepthStencilState* gotDepth = nullptr;
  ID3D11SamplerState* gotSampler = nullptr;
  ID3D11ShaderResourceView* gotView = nullptr;
  // The 99 has to be overwritten with 0, which proves that VSGetShader writes the number of class
  // instances even when no array is passed for them.
  UINT gotStride = 0, gotOffset = 0, gotMask = 0, gotStencil = 0, classInstances = 99;
  float gotFactor[4] = {};
  D3D11_PRIMITIVE_TOPOLOGY gotTopology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  context->VSGetShader(&gotVertexShader, nullptr, &classInstances);
  // Null for the count as well: a caller not interested in class instances may leave out both.
  context->PSGetShader(&gotPixelShader, nullptr, nullptr);
  context->IAGetInputLayout(&gotLayout);
  context->IAGetVertexBuffers(0, 1, &gotVertices, &gotStride, &gotOffset);
  context->PSGetConstantBuffers(0, 1, &gotConstants);
  context->OMGetBlendState(&gotBlend, gotFactor, &gotMask);
  context->RSGetState(&gotRasterizer);
  context->OMGetDepthStencilState(&gotDepth, &gotStencil);
  context->PSGetSamplers(0, 1, &gotSampler);
  context->PSGetShaderResources(0, 1, &gotView);
  context->IAGetPrimitiveTopology(&gotTopology);

  const std::vector<IUnknown*> got{gotVertexShader, gotPixelShader, gotLayout, gotVertices, gotConstants,
                                   gotBlend,        gotRasterizer,  gotDepth,  gotSampler,  gotView};
  for (std::size_t i = 0; i < objects.size(); ++i)
  {
    EXPECT_EQ(got[i], objects[i]) << "object " << i;
    // One reference for the binding, one for the Get.
    EXPECT_EQ(references(objects[i]), before[i] + 2) << "object " << i;
  }
  EXPECT_EQ(classInstances, 0u);
  EXPECT_EQ(gotStride, stride);
  EXPECT_EQ(gotOffset, offset);
  EXPECT_EQ(gotMask, 0x0f0f0f0fu);
  EXPECT_EQ(gotStencil, 7u);
  EXPECT_EQ(gotTopology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(gotFactor[i], factor[i]);

  // First the references from the Gets go back, then ClearState drops the bindings, so the counts
  // must return exactly to the starting values. The creation references come last, because the
  // count can be read only while the objects live.
  for (IUnknown* object : got)
    object->Release();
  context->ClearState();
  for (std::size_t i = 0; i < objects.size(); ++i)
    EXPECT_EQ(references(objects[i]), before[i]) << "object " << i << " after unbinding";
  for (IUnknown* object : objects)
    object->Release();
  texture->Release();
}

TEST_F(ContextState, FreshContextHasEmptySlotsAndDirect3DDefaults)
{
  // The pointers start as a non-null value that is never dereferenced. An empty slot has to be
  // written as null; a Get that left its argument alone would be found out.
  ID3D11VertexShader* vertexShader = reinterpret_cast<ID3D11VertexShader*>(1);
  ID3D11PixelShader* pixelShader = reinterpret_cast<ID3D11PixelShader*>(1);
  ID3D11InputLayout* layout = reinterpret_cast<ID3D11InputLayout*>(1);
  ID3D11Buffer* buffers[2] = {reinterpret_cast<ID3D11Buffer*>(1), reinterpret_cast<ID3D11Buffer*>(1)};
  ID3D11Buffer* constants = reinterpret_cast<ID3D11Buffer*>(1);
  ID3D11ShaderResourceView* view = reinterpret_cast<ID3D11ShaderResourceView*>(1);
  ID3D11SamplerState* sampler = reinterpret_cast<ID3D11SamplerState*>(1);
  ID3D11BlendState* blend = reinterpret_cast<ID3D11BlendState*>(1);
  ID3D11DepthStencilState* depth = reinterpret_cast<ID3D11DepthStencilState*>(1);
  ID3D11RasterizerState* rasterizer = reinterpret_cast<ID3D11RasterizerState*>(1);
  // These start at values that differ from the expected ones for the same reason. For viewports,
  // 16 is the capacity of the array passed in, and it must come back as 0.
  UINT strides[2] = {5, 5}, offsets[2] = {5, 5}, mask = 0, stencil = 5, viewports = 16;
  float factor[4] = {};
  auto topology = static_cast<D3D11_PRIMITIVE_TOPOLOGY>(99);
  context->VSGetShader(&vertexShader, nullptr, nullptr);
  context->PSGetShader(&pixelShader, nullptr, nullptr);
  context->IAGetInputLayout(&layout);
  context->IAGetVertexBuffers(0, 2, buffers, strides, offsets);
  context->PSGetConstantBuffers(0, 1, &constants);
  context->PSGetShaderResources(0, 1, &view);
  context->PSGetSamplers(0, 1, &sampler);
  context->OMGetBlendState(&blend, factor, &mask);
  context->OMGetDepthStencilState(&depth, &stencil);
  context->RSGetState(&rasterizer);
  context->IAGetPrimitiveTopology(&topology);
  D3D11_VIEWPORT records[16];
  context->RSGetViewports(&viewports, records);

  // The interfaces have different types, so they are cast to void pointers to fit into one list.
  for (void* empty : {static_cast<void*>(vertexShader), static_cast<void*>(pixelShader), static_cast<void*>(layout),
                      static_cast<void*>(buffers[0]), static_cast<void*>(buffers[1]), static_cast<void*>(constants),
                      static_cast<void*>(view), static_cast<void*>(sampler), static_cast<void*>(blend),
                      static_cast<void*>(depth), static_cast<void*>(rasterizer)})
    EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(strides[1], 0u);
  EXPECT_EQ(offsets[1], 0u);
  // With no blend state set, Direct3D's defaults are a sample mask with each bit on and a blend
  // factor of four ones.
  EXPECT_EQ(mask, 0xffffffffu);
  EXPECT_EQ(stencil, 0u);
  for (float component : factor)
    EXPECT_EQ(component, 1.0f);
  EXPECT_EQ(topology, D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED);
  EXPECT_EQ(viewports, 0u);
}

TEST_F(ContextState, ViewportCountGoesInAsCapacityAndComesBackAsTheNumberReturned)
{
  const D3D11_VIEWPORT set[3] = {{0, 0, 10, 10, 0, 1}, {5, 6, 7, 8, 0.25f, 0.75f}, {1, 2, 3, 4, 0, 1}};
  context->RSSetViewports(3, set);

  UINT count = 0;
  // With no array, the call only asks how many viewports are set.
  context->RSGetViewports(&count, nullptr);
  EXPECT_EQ(count, 3u);

  D3D11_VIEWPORT got[16];
  count = 16;
  context->RSGetViewports(&count, got);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(got[1].TopLeftX, 5.0f);
  EXPECT_EQ(got[1].MinDepth, 0.25f);
  EXPECT_EQ(got[2].Height, 4.0f);
  // The array is not initialised, so a zero in the fourth record shows that the call cleared a
  // slot beyond the three that are set.
  EXPECT_EQ(got[3].Width, 0.0f);

  // Room for two while three are set: the count that comes back is limited to what fits.
  count = 2;
  context->RSGetViewports(&count, got);
  EXPECT_EQ(count, 2u);

  // Setting zero viewports removes the earlier three instead of leaving them in place.
  context->RSSetViewports(0, nullptr);
  count = 16;
  context->RSGetViewports(&count, got);
  EXPECT_EQ(count, 0u);
}

TEST_F(ContextState, NullBlendFactorMeansOnes)
{
  const float factor[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  // Halves are set first, so the ones read back must come from the null factor of the second call
  // and not from the context's initial state.
  context->OMSetBlendState(nullptr, factor, 1);
  context->OMSetBlendState(nullptr, nullptr, 0xffffffff);
  float got[4] = {};
  // The state and the mask are not wanted here, and null is passed for both.
  context->OMGetBlendState(nullptr, got, nullptr);
  for (float component : got)
    EXPECT_EQ(component, 1.0f);
}

TEST_F(ContextState, BindingKeepsAnObjectAliveUntilUnbound)
{
  ID3D11Buffer* constants = makeBuffer(D3D11_BIND_CONSTANT_BUFFER);
  context->PSSetConstantBuffers(0, 1, &constants);
  // The creation reference goes, and the 1 that remains belongs to the binding. The pointer stays
  // valid only as long as that binding does.
  EXPECT_EQ(constants->Release(), 1u);
  EXPECT_EQ(d3dgl::liveObjects("ID3D11Buffer"), 1);

  ID3D11Buffer* none = nullptr;
  // The array holds a null entry, which empties the slot; that drops the last reference and
  // destroys the buffer.
  context->PSSetConstantBuffers(0, 1, &none);
  EXPECT_EQ(d3dgl::liveObjects("ID3D11Buffer"), 0);
}

// The count runs 1, 2, 1, 0, and the live count falls only at the final step. The buffer is never
// bound, so no other reference is involved.
TEST_F(ContextState, ReleaseToZeroDestroys)
{
  ID3D11Buffer* buffer = makeBuffer(D3D11_BIND_VERTEX_BUFFER);
  EXPECT_EQ(d3dgl::liveObjects("ID3D11Buffer"), 1);
  EXPECT_EQ(buffer->AddRef(), 2u);
  EXPECT_EQ(buffer->Release(), 1u);
  EXPECT_EQ(buffer->Release(), 0u);
  EXPECT_EQ(d3dgl::liveObjects("ID3D11Buffer"), 0);
}

TEST_F(ContextState, DeviceAndContextShareOneCountAndGetDeviceAddsToIt)
{
  // Later counts are compared with this value, because device and context already hold references
  // when the test starts.
  const ULONG start = references(device);
  ID3D11Device* fromContext = nullptr;
  context->GetDevice(&fromContext);
  EXPECT_EQ(fromContext, device);
  EXPECT_EQ(references(device), start + 1);
  // The reference was added through the device, yet the context reports the same rise, so a
  // Release on either one lowers the shared count.
  EXPECT_EQ(references(context), start + 1);
  fromContext->Release();

  ID3D11Buffer* buffer = makeBuffer(D3D11_BIND_VERTEX_BUFFER);
  ID3D11Device* fromBuffer = nullptr;
  // An object made by the device answers with the same pointer, and that answer carries a
  // reference which the caller must give back.
  buffer->GetDevice(&fromBuffer);
  EXPECT_EQ(fromBuffer, device);
  fromBuffer->Release();
  buffer->Release();
}

TEST_F(ContextState, ReleasingTheDeviceFirstStillEndsEverything)
{
  ID3D11Buffer* buffer = makeBuffer(D3D11_BIND_VERTEX_BUFFER);
  const UINT stride = 28, offset = 0;
  // The buffer now has two references, one from its creation and one from the binding.
  context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  context->Release();
  device->Release();
  // TearDown releases whatever is not null, so both pointers are cleared once their references
  // have been given up here.
  context = nullptr;
  device = nullptr;
  // The device is gone for its users but its last object still works and ends it.
  EXPECT_EQ(d3dgl::liveObjects("ID3D11Buffer"), 1);
  D3D11_BUFFER_DESC desc{};
  buffer->GetDesc(&desc);
  EXPECT_EQ(desc.ByteWidth, 64u);
  // A result of 0 means that the binding's reference went with the context, leaving only the
  // creation reference. This Release therefore ends the buffer and, with it, the device and
  // context that had lasted as long as it did.
  EXPECT_EQ(buffer->Release(), 0u);
  EXPECT_EQ(d3dgl::liveObjects("ID3D11Buffer"), 0);
  EXPECT_EQ(d3dgl::liveObjects("ID3D11Device"), 0);
  EXPECT_EQ(d3dgl::liveObjects("ID3D11DeviceContext"), 0);
}

// The operation names both the call to be failed and the test instance, so it must be spelt as
// failCall expects and fit gtest's rules for names.
struct FaultCase
{
  const char* operation;
  // Makes the named call once and gives back what it made. It takes the base fixture because
  // InjectedFault uses this struct as its parameter and is declared only afterwards; functions
  // that need the device cast the reference down again.
  std::function<HRESULT(ContextState&)> call;
};

// The public methods open the fixture's protected members to the free functions below, which are
// not members and could not reach them otherwise.
class InjectedFault : public ContextState, public ::testing::WithParamInterface<FaultCase>
{
public:
  ID3D11Device* theDevice() const { return device; }
  ID3D11DeviceContext* theContext() const { return context; }
  ID3D11Buffer* buffer(UINT bindFlags) { return makeBuffer(bindFlags); }
};

// Hands the result through after giving up the object, so that a successful call leaves nothing
// behind for TearDown to find. A failed creation leaves null, which is skipped.
HRESULT createReleased(HRESULT result, IUnknown* object)
{
  if (object)
    object->Release();
  return result;
}

TEST_P(InjectedFault, NamedCallFailsOnceWithEFail)
{
  // Armed once and followed by two identical calls: the first uses up the fault and the second
  // must work normally, which shows that the failure left no damage behind.
  d3dgl::failCall(GetParam().operation);
  EXPECT_EQ(GetParam().call(*this), E_FAIL);
  EXPECT_EQ(GetParam().call(*this), S_OK);
}

HRESULT createBuffer(ContextState& test)
{
  // The cast is valid because NamedCallFailsOnceWithEFail, which runs these functions, passes its
  // own fixture, an InjectedFault.
  auto& fault = static_cast<InjectedFault&>(test);
  const D3D11_BUFFER_DESC desc{16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
  ID3D11Buffer* buffer = nullptr;
  const HRESULT result = fault.theDevice()->CreateBuffer(&desc, nullptr, &buffer);
  if (FAILED(result))
  {
    // A failed creation must not leave anything in the output pointer.
    EXPECT_EQ(buffer, nullptr);
  }
  return createReleased(result, buffer);
}

HRESULT createTexture(ContextState& test)
{
  auto& fault = static_cast<InjectedFault&>(test);
  const D3D11_TEXTURE2D_DESC desc{
    4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
  ID3D11Texture2D* texture = nullptr;
  const HRESULT result = fault.theDevice()->CreateTexture2D(&desc, nullptr, &texture);
  return createReleased(result, texture);
}

HRESULT createSampler(ContextState& test)
{
  auto& fault = static_cast<InjectedFault&>(test);
  D3D11_SAMPLER_DESC desc{};
  desc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
  desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
  ID3D11SamplerState* sampler = nullptr;
  const HRESULT result = fault.theDevice()->CreateSamplerState(&desc, &sampler);
  return createReleased(result, sampler);
}

HRESULT createDepthStencil(ContextState& test)
{
  auto& fault = static_cast<InjectedFault&>(test);
  const D3D11_DEPTH_STENCIL_DESC desc{};
  ID3D11DepthStencilState* state = nullptr;
  const HRESULT result = fault.theDevice()->CreateDepthStencilState(&desc, &state);
  return createReleased(result, state);
}

HRESULT mapBuffer(ContextState& test)
{
  auto& fault = static_cast<InjectedFault&>(test);
  // Made under a different name, CreateBuffer, so a fault armed for Map does not touch it and the
  // failure falls on the Map below.
  ID3D11Buffer* buffer = fault.buffer(D3D11_BIND_CONSTANT_BUFFER);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  const HRESULT result = fault.theContext()->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
  // Only a successful Map may be undone. The buffer is given back in both cases, by
  // createReleased.
  if (SUCCEEDED(result))
    fault.theContext()->Unmap(buffer, 0);
  return createReleased(result, buffer);
}

// Needs no device, so the fixture is ignored: faults also apply to a free function such as
// D3DCompile.
HRESULT compile(ContextState&)
{
  const std::string source = "float4 ps() : SV_TARGET { return 1; }";
  ID3DBlob* code = nullptr;
  const HRESULT result =
    D3DCompile(source.data(), source.size(), "fault", nullptr, nullptr, "ps", "ps_4_0", 0, 0, &code, nullptr);
  return createReleased(result, code);
}

INSTANTIATE_TEST_SUITE_P(Calls, InjectedFault,
                         ::testing::Values(FaultCase{"CreateBuffer", createBuffer},
                                           FaultCase{"CreateTexture2D", createTexture},
                                           FaultCase{"CreateSamplerState", createSampler},
                                           FaultCase{"CreateDepthStencilState", createDepthStencil},
                                           FaultCase{"Map", mapBuffer}, FaultCase{"D3DCompile", compile}),
                         [](const auto& info) { return std::string(info.param.operation); });

TEST_F(ContextState, FaultHitsTheCountedOccurrence)
{
  // The 2 lets the first CreateBuffer through and fails the next. makeBuffer counts as the first,
  // and its own check would fail if the fault came too early.
  d3dgl::failCall("CreateBuffer", 2);
  ID3D11Buffer* first = makeBuffer(D3D11_BIND_VERTEX_BUFFER);
  const D3D11_BUFFER_DESC desc{16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
  ID3D11Buffer* second = nullptr;
  EXPECT_EQ(device->CreateBuffer(&desc, nullptr, &second), E_FAIL);
  EXPECT_NE(first, nullptr);
  first->Release();
}

// The result depends on the description alone; the test passes no initial data, which is what
// makes the immutable case invalid.
struct DescriptorCase
{
  const char* name;
  D3D11_BUFFER_DESC desc;
  HRESULT expected;
};

class BufferDescriptor : public ContextState, public ::testing::WithParamInterface<DescriptorCase>
{
};

TEST_P(BufferDescriptor, CreateBufferChecksTheDescriptorAsDirect3DDoes)
{
  ID3D11Buffer* buffer = nullptr;
  EXPECT_EQ(device->CreateBuffer(&GetParam().desc, nullptr, &buffer), GetParam().expected);
  // Result and output pointer have to agree: a buffer when S_OK is expected, null otherwise.
  EXPECT_EQ(buffer != nullptr, SUCCEEDED(GetParam().expected));
  if (buffer)
    buffer->Release();
}

// Constant buffers come in whole 16-byte registers, so 20 bytes are refused while sizeof(Scene)
// must pass; a member added to Scene that breaks the multiple of 16 would fail the first case. A
// dynamic buffer needs CPU write access, and an immutable one can get its contents only at
// creation.
INSTANTIATE_TEST_SUITE_P(
  Descriptors, BufferDescriptor,
  ::testing::Values(
    DescriptorCase{"sceneBlock",
                   {sizeof(Scene), D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0},
                   S_OK},
    DescriptorCase{"constantsNotWholeRegisters",
                   {20, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0},
                   E_INVALIDARG},
    DescriptorCase{"empty", {0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, E_INVALIDARG},
    DescriptorCase{"dynamicWithoutWrite", {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, E_INVALIDARG},
    DescriptorCase{
      "immutableWithoutData", {64, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, E_INVALIDARG}),
  [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContextState, MapRefusesWhatTheResourceDoesNotAllow)
{
  const D3D11_BUFFER_DESC desc{64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
  ID3D11Buffer* gpuOnly = nullptr;
  ASSERT_EQ(device->CreateBuffer(&desc, nullptr, &gpuOnly), S_OK);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Default usage gives the CPU no access at all, so even a discarding write is refused.
  EXPECT_EQ(context->Map(gpuOnly, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), E_INVALIDARG);
  gpuOnly->Release();

  ID3D11Buffer* dynamic = makeBuffer(D3D11_BIND_VERTEX_BUFFER);
  // The buffer was made with write access only. The refusal must leave it unmapped, or the Map on
  // the next line would fail.
  EXPECT_EQ(context->Map(dynamic, 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
  ASSERT_EQ(context->Map(dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  // A buffer has no rows, so the pitch reported is its whole size, 64 bytes.
  EXPECT_EQ(mapped.RowPitch, 64u);
  EXPECT_EQ(context->Map(dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), E_INVALIDARG) << "already mapped";
  // One Unmap is enough, because the refused second Map did not count.
  context->Unmap(dynamic, 0);
  dynamic->Release();
}

// A Create call's result and what it made, held while the census is read.
struct Made
{
  HRESULT result;
  support::ComRef<IUnknown> object;
};

template <class Interface, class Create>
Made made(Create create)
{
  // The ComRef takes a reference of its own, so the creation reference is given back here and the
  // returned value is the sole owner. The object then lives just as long as the result is kept,
  // and a failed creation gives an empty ComRef.
  Interface* object = nullptr;
  const HRESULT result = create(&object);
  Made held{result, support::ComRef<IUnknown>(object)};
  if (object)
    object->Release();
  return held;
}

// What nothing on either platform draws with (wireframe, depth bias, stencil, a second source
// colour in blending, per-instance vertex input, mip chains, maps that keep a dynamic buffer's
// contents) is refused where it enters, with E_INVALIDARG as Direct3D answers an invalid call, and
// nothing is made; the accepted description next to each is still made.
TEST_F(ContextState, RefusesWhatNothingDrawsWithAndMakesNothing)
{
  // Made before the loop, so it is already part of each live count taken there.
  ID3D11Buffer* vertices = makeBuffer(D3D11_BIND_VERTEX_BUFFER);
  // Starts from a description that is accepted and lets the caller alter it, so a refusal can be
  // traced to the altered field. The parameter is a plain function pointer, to which the
  // capture-free lambdas in the table convert.
  const auto rasterizer = [this](void (*change)(D3D11_RASTERIZER_DESC&))
  {
    D3D11_RASTERIZER_DESC desc{D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0.0f, 0.0f, TRUE, FALSE, FALSE, FALSE};
    change(desc);
    return made<ID3D11RasterizerState>([&](auto out) { return device->CreateRasterizerState(&desc, out); });
  };
  const auto depthStencil = [this](void (*change)(D3D11_DEPTH_STENCIL_DESC&))
  {
    D3D11_DEPTH_STENCIL_DESC desc{};
    desc.DepthEnable = TRUE;
    desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    desc.DepthFunc = D3D11_COMPARISON_GREATER;
    change(desc);
    return made<ID3D11DepthStencilState>([&](auto out) { return device->CreateDepthStencilState(&desc, out); });
  };
  // Like the rasterizer helper, but the change is applied to the first render target only. The
  // starting point is ordinary blending of source over destination.
  const auto blend = [this](void (*change)(D3D11_RENDER_TARGET_BLEND_DESC&))
  {
    D3D11_BLEND_DESC desc{};
    desc.RenderTarget[0] = {TRUE,
                            D3D11_BLEND_SRC_ALPHA,
                            D3D11_BLEND_INV_SRC_ALPHA,
                            D3D11_BLEND_OP_ADD,
                            D3D11_BLEND_ONE,
                            D3D11_BLEND_INV_SRC_ALPHA,
                            D3D11_BLEND_OP_ADD,
                            D3D11_COLOR_WRITE_ENABLE_ALL};
    change(desc.RenderTarget[0]);
    return made<ID3D11BlendState>([&](auto out) { return device->CreateBlendState(&desc, out); });
  };
  // The colour is read from slot 1 and the position from slot 0. Per-vertex elements require a
  // step rate of 0, so the rate is passed separately to allow the mismatch to be tried.
  const auto layout = [this](D3D11_INPUT_CLASSIFICATION colourClass, UINT stepRate)
  {
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, colourClass, stepRate}};
    return made<ID3D11InputLayout>(
      [&](auto out)
      { return device->CreateInputLayout(elements, 2, vsCode->GetBufferPointer(), vsCode->GetBufferSize(), out); });
  };
  // In Direct3D, 0 levels asks for the full chain, which for 4x4 texels would be three: 4, 2 and
  // 1.
  const auto texture = [this](UINT levels)
  {
    const D3D11_TEXTURE2D_DESC desc{
      4, 4, levels, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    return made<ID3D11Texture2D>([&](auto out) { return device->CreateTexture2D(&desc, nullptr, out); });
  };
  // Mapping makes no object, so the second field stays empty. A successful Map is undone at once,
  // because a buffer still mapped would refuse the next case for the wrong reason.
  const auto map = [this, vertices](D3D11_MAP type)
  {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    const HRESULT result = context->Map(vertices, 0, type, 0, &mapped);
    if (SUCCEEDED(result))
      context->Unmap(vertices, 0);
    return Made{result, {}};
  };

  struct Case
  {
    const char* what;
    std::function<Made()> call;
    HRESULT expected;
  };
  // Order matters little, since each case measures its own live count and leaves the shared buffer
  // unmapped. Accepted entries show that the starting descriptions are valid, without which the
  // refusals beside them would prove nothing.
  const Case cases[] = {
    {"solid fill", [&] { return rasterizer([](auto&) {}); }, S_OK},
    {"wireframe fill", [&] { return rasterizer([](auto& d) { d.FillMode = D3D11_FILL_WIREFRAME; }); }, E_INVALIDARG},
    {"depth bias", [&] { return rasterizer([](auto& d) { d.DepthBias = 1; }); }, E_INVALIDARG},
    {"slope-scaled depth bias", [&] { return rasterizer([](auto& d) { d.SlopeScaledDepthBias = 0.5f; }); },
     E_INVALIDARG},
    {"depth bias clamp", [&] { return rasterizer([](auto& d) { d.DepthBiasClamp = 0.5f; }); }, E_INVALIDARG},
    {"depth test", [&] { return depthStencil([](auto&) {}); }, S_OK},
    {"stencil test", [&] { return depthStencil([](auto& d) { d.StencilEnable = TRUE; }); }, E_INVALIDARG},
    {"blend factor",
     [&]
     {
       return blend(
         [](auto& t)
         {
           t.SrcBlend = D3D11_BLEND_BLEND_FACTOR;
           t.DestBlend = D3D11_BLEND_INV_BLEND_FACTOR;
         });
     },
     S_OK},
    {"SRC1_COLOR", [&] { return blend([](auto& t) { t.SrcBlend = D3D11_BLEND_SRC1_COLOR; }); }, E_INVALIDARG},
    {"INV_SRC1_COLOR", [&] { return blend([](auto& t) { t.DestBlend = D3D11_BLEND_INV_SRC1_COLOR; }); }, E_INVALIDARG},
    {"SRC1_ALPHA", [&] { return blend([](auto& t) { t.SrcBlendAlpha = D3D11_BLEND_SRC1_ALPHA; }); }, E_INVALIDARG},
    {"INV_SRC1_ALPHA", [&] { return blend([](auto& t) { t.DestBlendAlpha = D3D11_BLEND_INV_SRC1_ALPHA; }); },
     E_INVALIDARG},
    {"per-vertex input from a second slot", [&] { return layout(D3D11_INPUT_PER_VERTEX_DATA, 0); }, S_OK},
    {"per-instance input", [&] { return layout(D3D11_INPUT_PER_INSTANCE_DATA, 1); }, E_INVALIDARG},
    {"per-vertex input with an instance step rate", [&] { return layout(D3D11_INPUT_PER_VERTEX_DATA, 1); },
     E_INVALIDARG},
    {"one mip level", [&] { return texture(1); }, S_OK},
    {"two mip levels", [&] { return texture(2); }, E_INVALIDARG},
    {"a full mip chain", [&] { return texture(0); }, E_INVALIDARG},
    {"discarding Map of a dynamic buffer", [&] { return map(D3D11_MAP_WRITE_DISCARD); }, S_OK},
    {"no-overwrite Map of a dynamic buffer", [&] { return map(D3D11_MAP_WRITE_NO_OVERWRITE); }, E_INVALIDARG},
  };
  for (const Case& c : cases)
  {
    const int liveBefore = d3dgl::liveObjects();
    // Kept in a variable so that the object still exists when the live count is read; it is
    // destroyed at the end of each pass.
    const Made result = c.call();
    EXPECT_EQ(result.result, c.expected) << c.what;
    const int madeObjects = d3dgl::liveObjects() - liveBefore;
    // Exactly one more object if something was made and none if not, so a creation that is refused
    // halfway may not leave a helper object behind.
    EXPECT_EQ(madeObjects, result.object ? 1 : 0) << c.what;
    if (FAILED(c.expected))
    {
      EXPECT_FALSE(result.object) << c.what;
    }
  }
  // A refused Map leaves the buffer unmapped.
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // The last case in the table was the refused no-overwrite Map. Since a mapped buffer cannot be
  // mapped again, success here proves that the refusal did not mark it as mapped.
  EXPECT_EQ(context->Map(vertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  context->Unmap(vertices, 0);
  vertices->Release();
}

TEST_F(ContextState, JournalRecordsContextCallsInOrder)
{
  d3dgl::startJournal();
  ID3D11VertexShader* shader = nullptr;
  context->VSGetShader(&shader, nullptr, nullptr);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  // Nothing is bound at this point, so there is nothing to draw, but the call itself is still
  // recorded. So are calls that only read state, such as VSGetShader above.
  context->Draw(3, 0);
  EXPECT_EQ(d3dgl::stopJournal(), (std::vector<std::string>{"VSGetShader", "IASetPrimitiveTopology", "Draw"}));
  // Made after the journal was stopped, so it must not appear. The second stop also shows that the
  // first one handed over its entries and kept none.
  context->Draw(3, 0);
  EXPECT_TRUE(d3dgl::stopJournal().empty());
}

TEST(DeviceCreation, HonoursTheRequestedFeatureLevels)
{
  // Levels are tried in the order given. The first is above what the device offers, so it is
  // passed over and the second is chosen.
  const D3D_FEATURE_LEVEL requested[] = {static_cast<D3D_FEATURE_LEVEL>(0xc000), D3D_FEATURE_LEVEL_9_3};
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  D3D_FEATURE_LEVEL level{};
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, requested, 2, D3D11_SDK_VERSION, &device,
                              &level, &context),
            S_OK);
  EXPECT_EQ(level, D3D_FEATURE_LEVEL_9_3);
  EXPECT_EQ(device->GetFeatureLevel(), D3D_FEATURE_LEVEL_9_3);

  // Shader model 4 compiles, but a 9_3 device cannot make shaders from it.
  const std::string source = "float4 ps() : SV_TARGET { return 1; }";
  ID3DBlob* code = nullptr;
  // Compiling needs no device and is not bound by its feature level; the limit applies when the
  // shader is created.
  ASSERT_EQ(D3DCompile(source.data(), source.size(), "level", nullptr, nullptr, "ps", "ps_4_0", 0, 0, &code, nullptr),
            S_OK);
  ID3D11PixelShader* shader = nullptr;
  EXPECT_EQ(device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &shader), E_INVALIDARG);
  EXPECT_EQ(shader, nullptr);
  code->Release();
  context->Release();
  device->Release();

  // With no list of levels the device reports 11_0. The context pointer is null, so no reference
  // is handed out for it and releasing the device alone has to end both.
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device, &level,
                              nullptr),
            S_OK);
  EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_0);
  device->Release();
  // An absolute zero, not a difference: no object of an earlier test may be alive either.
  EXPECT_EQ(d3dgl::liveObjects(), 0);
}

// The headless device opens libEGL itself and takes its GL functions from eglGetProcAddress: with
// either missing no device is made, nothing is left behind, and the next device is made as usual.
TEST(DeviceCreation, FailsWithoutLibEglOrALayerFunction)
{
  const int live = d3dgl::liveObjects();
  // The same call accepts a library's file name and the names of GL functions, so loading the
  // library and looking up functions can each be made to fail.
  for (const char* fault : {"libEGL.so.1", "glClipControl", "glViewportIndexedfv"})
  {
    // The three passes share their checks, and the trace tells which name was being failed.
    SCOPED_TRACE(fault);
    d3dgl::failCall(fault);
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                                nullptr, &context),
              DXGI_ERROR_UNSUPPORTED);
    // Both output pointers must stay null, since a caller would otherwise try to release a device
    // that was never finished.
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(d3dgl::liveObjects(), live);
    // Disarmed before the next creation, which has to succeed although the attempt just before it
    // failed partway.
    d3dgl::clearFaults();

    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                                nullptr, nullptr),
              S_OK);
    device->Release();
    EXPECT_EQ(d3dgl::liveObjects(), live);
  }
}

} // namespace
