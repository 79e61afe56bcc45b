/*
 * Makes the device on a GL context, checks arguments for each object it creates, and caches linked
 * programs by shader pair. D3D11CreateDevice goes through initialize for a context of its own,
 * attachToCurrentGlContext through attach for the host's; both end in createCommonObjects, and the
 * immediate context exists only after that. Lifetime rests on two counts, outside references and
 * child objects, and the device is deleted when both are zero. The functions at the end pass a
 * shader pair and its constants on to the pixel shader for its variants.
 */
#include "d3d11/Device.h"

#include <cstdio>

#include "compiler/ShaderCode.h"
#include "d3d11/Buffer.h"
#include "d3d11/DeviceContext.h"
#include "d3d11/ProgramSlots.h"
#include "d3d11/Shaders.h"
#include "d3d11/States.h"
#include "d3d11/Texture2D.h"
#include "d3d11/Views.h"
#include "d3dgl/attach.h"

namespace d3dgl
{
namespace
{
// Both the level used when the caller names none and the ceiling for those it names.
constexpr D3D_FEATURE_LEVEL highestFeatureLevel = D3D_FEATURE_LEVEL_11_0;

// Feature level that shader model 4 code needs.
constexpr D3D_FEATURE_LEVEL shaderModel4Level = D3D_FEATURE_LEVEL_10_0;

// Every Create call below answers S_FALSE instead when the caller passed no out-pointer: Direct3D's
// way of checking arguments without making anything.
template <class Made, class Interface>
HRESULT handOut(Made* made, Interface** out)
{
  *out = made;
  // No reference is added: the caller takes over the one the object was made with.
  return S_OK;
}

// The texture a view is asked of: only views of a whole 2D texture (no descriptor) bound for
// the view's use are made here.
Texture2D* viewedTexture(ID3D11Resource* resource, bool hasDescriptor, UINT bindFlag)
{
  // The dimension stays UNKNOWN for a null resource, so that case is refused by the same test as a
  // buffer. The cast below relies on this test having passed.
  D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
  if (resource)
    resource->GetType(&dimension);
  if (hasDescriptor || dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
    return nullptr;
  auto* texture = static_cast<Texture2D*>(resource);
  return (texture->description().BindFlags & bindFlag) ? texture : nullptr;
}
} // namespace

// Touches no GL. Until initialize or attach has succeeded there is no immediate context to hand
// out.
Device::Device(D3D_FEATURE_LEVEL level) : ComObject("ID3D11Device"), featureLevel(level) {}

bool Device::initialize()
{
  if (!egl.create())
    return false;
  createCommonObjects();
  return true;
}

bool Device::attach(std::string& why)
{
  // The host is set before anything else because makeCurrent and glFeatures choose between it and
  // the device's own EGL context by its presence. If attaching fails it stays set, and the
  // destructor then makes no GL call, as vertexArray is still 0.
  host.emplace();
  if (!host->attach(why))
    return false;
  createCommonObjects();
  // The builder is optional: when it cannot start, the reason is printed and attach still
  // succeeds, with variantBuilder() answering null.
  if (variantsBuiltOffThread())
  {
    std::string builderWhy;
    builder = VariantBuilder::start(host->usesEgl(), glFeatures().compatibility, builderWhy);
    if (!builder)
      std::fprintf(stderr, "d3dgl: pixel shader variants are built where they are drawn: %s\n", builderWhy.c_str());
  }
  return true;
}

// Needs a current context whose features have been read, so it comes after egl.create() or
// host->attach(). The vertex array it makes also tells the destructor that GL came up.
void Device::createCommonObjects()
{
  glGenVertexArrays(1, &vertexArray);
  defaultGlSampler = createGlSampler(defaultSamplerDesc(), glFeatures());
  context = std::make_unique<DeviceContext>(*this);
}

Device::~Device()
{
  // The builder goes first and the immediate context next, while the programs and the other
  // members still exist.
  builder.reset();
  context.reset();
  if (!vertexArray)
    return; // GL never came up
  makeCurrent();
  // A pair that did not link is stored as 0, which glDeleteProgram ignores.
  for (const auto& entry : programs)
    glDeleteProgram(entry.second);
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteSamplers(1, &defaultGlSampler);
}

ULONG Device::AddRef()
{
  return ++sharedRefs;
}

ULONG Device::Release()
{
  // Takes the outside count down and, at zero, has the context drop its bindings. With one buffer
  // still held by the caller, sharedRefs goes from 1 to 0 while children goes from 1 to 2 and back
  // to 1, so the device stays; the buffer's end later takes children to 0 and deletes it.
  const ULONG left = --sharedRefs;
  if (left == 0)
  {
    // The unbinding may release the last objects; the extra hold keeps the device until it is done.
    retainChild();
    if (context)
      context->unbindAll();
    releaseChild();
  }
  // A local is returned because releaseChild may have deleted the device by now.
  return left;
}

void Device::releaseChild()
{
  // Children can reach zero many times while the device is in use, so the outside count is checked
  // as well.
  if (--children == 0 && sharedRefs == 0)
    delete this;
}

void Device::GetImmediateContext(ID3D11DeviceContext** ppImmediateContext)
{
  if (!ppImmediateContext)
    return;
  // The context shares the device's count, so the reference for the pointer handed out is taken on
  // the device.
  AddRef();
  *ppImmediateContext = context.get();
}

GLuint Device::programFor(GLuint vertexShader, GLuint pixelShader)
{
  const auto key = std::make_pair(vertexShader, pixelShader);
  const auto found = programs.find(key);
  if (found != programs.end())
    return found->second;

  // The shaders are GL names, not COM objects, and the cache holds no reference to them;
  // forgetShader has to drop their entries.
  const GLuint program = linkGlProgram(vertexShader, pixelShader);
  // A pair that does not link is remembered too, so that each draw does not try again.
  programs.emplace(key, program);
  return program;
}

// Ownership of `program` passes to the cache. An earlier program for the pair is deleted, and a
// remembered failure (0) is replaced, so that later calls to programFor return the adopted one.
void Device::adoptProgram(GLuint vertexShader, GLuint pixelShader, GLuint program)
{
  const auto key = std::make_pair(vertexShader, pixelShader);
  const auto found = programs.find(key);
  if (found != programs.end())
    glDeleteProgram(found->second);
  programs[key] = program;
}

void Device::forgetShader(GLuint shader)
{
  // A shader can be either half of a key and belong to several pairs, so the whole map is walked.
  // GL may give a deleted shader's name to a new one, and an entry left behind would then match
  // the wrong shader.
  for (auto entry = programs.begin(); entry != programs.end();)
  {
    if (entry->first.first == shader || entry->first.second == shader)
    {
      glDeleteProgram(entry->second);
      entry = programs.erase(entry);
    }
    else
      ++entry;
  }
}

// The Create calls share one order: clear the out-pointer, so that a failed call leaves null
// behind; ask shouldFail; check the arguments; answer S_FALSE when there is nowhere to put the
// object; and only then make it.
HRESULT Device::CreateBuffer(const D3D11_BUFFER_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                             ID3D11Buffer** ppBuffer)
{
  if (ppBuffer)
    *ppBuffer = nullptr;
  if (shouldFail("CreateBuffer"))
    return E_FAIL;
  if (!pDesc)
    return E_INVALIDARG;
  // The descriptor's own error code is passed on, and it takes precedence over the S_FALSE of a
  // call without an out-pointer.
  const HRESULT valid = Buffer::validate(*pDesc, pInitialData);
  if (FAILED(valid) || !ppBuffer)
    return FAILED(valid) ? valid : S_FALSE;
  return handOut(new Buffer(*this, *pDesc, pInitialData), ppBuffer);
}

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                ID3D11Texture2D** ppTexture2D)
{
  if (ppTexture2D)
    *ppTexture2D = nullptr;
  if (shouldFail("CreateTexture2D"))
    return E_FAIL;
  if (!pDesc)
    return E_INVALIDARG;
  // Unlike a buffer's, a texture's validity also depends on what the GL context offers.
  const HRESULT valid = Texture2D::validate(*pDesc, pInitialData, glFeatures());
  if (FAILED(valid) || !ppTexture2D)
    return FAILED(valid) ? valid : S_FALSE;
  return handOut(new Texture2D(*this, *pDesc, pInitialData), ppTexture2D);
}

HRESULT Device::CreateShaderResourceView(ID3D11Resource* pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                         ID3D11ShaderResourceView** ppSRView)
{
  if (ppSRView)
    *ppSRView = nullptr;
  if (shouldFail("CreateShaderResourceView"))
    return E_FAIL;
  // A descriptor is refused even if it describes the whole texture; null is the one form accepted.
  Texture2D* texture = viewedTexture(pResource, pDesc != nullptr, D3D11_BIND_SHADER_RESOURCE);
  if (!texture)
    return E_INVALIDARG;
  if (!ppSRView)
    return S_FALSE;
  return handOut(new ShaderResourceView(*this, *texture), ppSRView);
}

HRESULT Device::CreateRenderTargetView(ID3D11Resource* pResource, const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                       ID3D11RenderTargetView** ppRTView)
{
  if (ppRTView)
    *ppRTView = nullptr;
  if (shouldFail("CreateRenderTargetView"))
    return E_FAIL;
  Texture2D* texture = viewedTexture(pResource, pDesc != nullptr, D3D11_BIND_RENDER_TARGET);
  if (!texture)
    return E_INVALIDARG;
  if (!ppRTView)
    return S_FALSE;
  // Whether the view is complete is known only once it has been made, so a failed one is released
  // here and reported as a bad argument.
  auto* view = new RenderTargetView(*this, *texture);
  if (!view->complete())
  {
    view->Release();
    return E_INVALIDARG;
  }
  return handOut(view, ppRTView);
}

HRESULT Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pInputElementDescs, UINT NumElements,
                                  const void* pShaderBytecodeWithInputSignature, SIZE_T BytecodeLength,
                                  ID3D11InputLayout** ppInputLayout)
{
  if (ppInputLayout)
    *ppInputLayout = nullptr;
  if (shouldFail("CreateInputLayout"))
    return E_FAIL;
  // The bytecode must be a vertex shader's: the elements are matched against its parsed code.
  const auto code = parseShaderCode(pShaderBytecodeWithInputSignature, BytecodeLength);
  if (!code || code->stage != ShaderStage::vertex)
    return E_INVALIDARG;
  InputLayout* layout = nullptr;
  // Making the layout is also what checks the elements, so it is made even without an out-pointer
  // and then released.
  const HRESULT result = InputLayout::create(*this, pInputElementDescs, NumElements, *code, &layout);
  if (FAILED(result))
    return result;
  if (!ppInputLayout)
  {
    layout->Release();
    return S_FALSE;
  }
  return handOut(layout, ppInputLayout);
}

HRESULT Device::CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage*,
                                   ID3D11VertexShader** ppVertexShader)
{
  if (ppVertexShader)
    *ppVertexShader = nullptr;
  if (shouldFail("CreateVertexShader"))
    return E_FAIL;
  const auto code = parseShaderCode(pShaderBytecode, BytecodeLength);
  // Feature levels compare as numbers: a device at 9_3 refuses model 4 code, while one at 10_0 or
  // above takes it. Older models pass at either level.
  if (!code || code->stage != ShaderStage::vertex || (code->modelMajor >= 4 && featureLevel < shaderModel4Level))
    return E_INVALIDARG;
  if (!ppVertexShader)
    return S_FALSE;
  // GL work starts only here, after the checks that need nothing but the bytecode.
  makeCurrent();
  const GLuint shader = compileGlShader(*code);
  if (!shader)
    return E_INVALIDARG;
  return handOut(new VertexShader(*this, shader), ppVertexShader);
}

HRESULT Device::CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage*,
                                  ID3D11PixelShader** ppPixelShader)
{
  if (ppPixelShader)
    *ppPixelShader = nullptr;
  if (shouldFail("CreatePixelShader"))
    return E_FAIL;
  const auto code = parseShaderCode(pShaderBytecode, BytecodeLength);
  if (!code || code->stage != ShaderStage::pixel || (code->modelMajor >= 4 && featureLevel < shaderModel4Level))
    return E_INVALIDARG;
  if (!ppPixelShader)
    return S_FALSE;
  makeCurrent();
  const GLuint shader = compileGlShader(*code);
  if (!shader)
    return E_INVALIDARG;
  // The pixel shader is given the parsed code along with its GL shader, where the vertex shader
  // gets the GL shader alone.
  return handOut(new PixelShader(*this, shader, *code), ppPixelShader);
}

// The four state objects: each made from its validated descriptor alone.
template <class State, class Desc, class Interface>
HRESULT Device::createState(const char* operation, const Desc* desc, Interface** out)
{
  if (out)
    *out = nullptr;
  if (shouldFail(operation))
    return E_FAIL;
  // The null test comes first because validate takes a reference. Whatever error validate gives,
  // the caller sees E_INVALIDARG.
  if (!desc || FAILED(State::validate(*desc, glFeatures())))
    return E_INVALIDARG;
  if (!out)
    return S_FALSE;
  return handOut(new State(*this, *desc), out);
}

HRESULT Device::CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc, ID3D11BlendState** ppBlendState)
{
  return createState<BlendState>("CreateBlendState", pBlendStateDesc, ppBlendState);
}

HRESULT Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                                        ID3D11DepthStencilState** ppDepthStencilState)
{
  return createState<DepthStencilState>("CreateDepthStencilState", pDepthStencilDesc, ppDepthStencilState);
}

HRESULT Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                                      ID3D11RasterizerState** ppRasterizerState)
{
  return createState<RasterizerState>("CreateRasterizerState", pRasterizerDesc, ppRasterizerState);
}

HRESULT Device::CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc, ID3D11SamplerState** ppSamplerState)
{
  return createState<SamplerState>("CreateSamplerState", pSamplerDesc, ppSamplerState);
}

} // namespace d3dgl

namespace
{
// The level the device runs at: the first requested level it offers, 11_0 when none are named.
bool chooseFeatureLevel(const D3D_FEATURE_LEVEL* requested, UINT count, D3D_FEATURE_LEVEL& chosen)
{
  if (!requested || count == 0)
  {
    chosen = d3dgl::highestFeatureLevel;
    return true;
  }
  for (UINT i = 0; i < count; ++i)
  {
    // The list is in the caller's order of preference, so the first level within the ceiling wins,
    // not the highest. From {11_1, 11_0, 10_0} the first is skipped and 11_0 chosen; {10_0, 11_0}
    // gives 10_0.
    if (requested[i] <= d3dgl::highestFeatureLevel)
    {
      chosen = requested[i];
      return true;
    }
  }
  // Reached when each requested level is above 11_0, as with a list of 11_1 alone.
  return false;
}
} // namespace

extern "C" D3DGL_API HRESULT WINAPI D3D11CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE, UINT,
                                                      const D3D_FEATURE_LEVEL* pFeatureLevels, UINT FeatureLevels,
                                                      UINT SDKVersion, ID3D11Device** ppDevice,
                                                      D3D_FEATURE_LEVEL* pFeatureLevel,
                                                      ID3D11DeviceContext** ppImmediateContext)
{
  if (ppDevice)
    *ppDevice = nullptr;
  if (ppImmediateContext)
    *ppImmediateContext = nullptr;
  if (d3dgl::shouldFail("D3D11CreateDevice"))
    return E_FAIL;
  // Adapters are not enumerated here: only the driver types that need none are offered.
  if (pAdapter || SDKVersion != D3D11_SDK_VERSION ||
      (DriverType != D3D_DRIVER_TYPE_HARDWARE && DriverType != D3D_DRIVER_TYPE_WARP &&
       DriverType != D3D_DRIVER_TYPE_NULL && DriverType != D3D_DRIVER_TYPE_REFERENCE))
    return E_INVALIDARG;
  D3D_FEATURE_LEVEL level = d3dgl::highestFeatureLevel;
  if (!chooseFeatureLevel(pFeatureLevels, FeatureLevels, level))
    return E_INVALIDARG;
  // Written before the device is made, so the caller learns the level even if creating the context
  // then fails.
  if (pFeatureLevel)
    *pFeatureLevel = level;

  auto* device = new d3dgl::Device(level);
  if (!device->initialize())
  {
    device->Release();
    return DXGI_ERROR_UNSUPPORTED;
  }
  // The device is made before this test, so S_FALSE also tells the caller that a context could be
  // created.
  if (!ppDevice && !ppImmediateContext)
  {
    device->Release();
    return S_FALSE;
  }
  // The new device comes with one reference; each pointer handed out holds one.
  if (ppDevice && ppImmediateContext)
    device->AddRef();
  if (ppDevice)
    *ppDevice = device;
  if (ppImmediateContext)
    *ppImmediateContext = &device->immediateContext();
  return S_OK;
}

ID3D11DeviceContext* d3dgl::attachToCurrentGlContext(std::string& why)
{
  auto* device = new Device(highestFeatureLevel);
  if (!device->attach(why))
  {
    device->Release();
    return nullptr;
  }
  // The device's first reference passes to the caller with the context, since the two share one
  // count. On failure `why` holds the reason and null is returned.
  return &device->immediateContext();
}

void d3dgl::prepareProgramVariants(ID3D11VertexShader* vertexShader, ID3D11PixelShader* pixelShader,
                                   const std::vector<std::vector<unsigned char>>& constants)
{
  if (!vertexShader || !pixelShader)
    return;
  // The casts assume both shaders were made by this layer's device; a foreign implementation of
  // the interfaces must not be passed.
  static_cast<PixelShader*>(pixelShader)
    ->prepareVariants(constants, static_cast<VertexShader*>(vertexShader)->glShader());
}

bool d3dgl::programVariantsReady(ID3D11VertexShader* vertexShader, ID3D11PixelShader* pixelShader,
                                 const std::vector<std::vector<unsigned char>>& constants)
{
  // With a shader missing there is nothing to wait for, so the answer is ready, matching
  // prepareProgramVariants, which does nothing then.
  if (!vertexShader || !pixelShader)
    return true;
  return static_cast<PixelShader*>(pixelShader)
    ->variantsReady(constants, static_cast<VertexShader*>(vertexShader)->glShader());
}
