// Direct3D 11 on Linux (the layer on OpenGL): the part of Direct3D 11 that the add-on and its host call.
// Names, values and method signatures follow the Direct3D 11 API; only the methods in use are declared.
#pragma once

#include <cfloat>

#include <d3dcommon.h>
#include <dxgicommon.h>
#include <dxgiformat.h>
#include <windows.h>

// Gives Linux code the Direct3D 11 interfaces as abstract C++ types, with the constants and plain
// structs their calls take. Work starts at D3D11CreateDevice, which hands out a device and its
// immediate context. The device turns descriptor structs into resources, views, shaders and state
// objects; the context binds these and draws with them. Bindings stay in the context from one draw
// to the next, so code that shares it must set or restore what it relies on. Lifetimes are counted
// through IUnknown. The order of the virtual methods fixes the call table, so implementation and
// callers must be built against the same declarations.
constexpr UINT D3D11_SDK_VERSION = 7;
constexpr UINT D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE = 16;
constexpr UINT D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT = 32;
constexpr UINT D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT = 14;
constexpr UINT D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT = 128;
constexpr UINT D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT = 16;
constexpr UINT D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT = 8;
// As an AlignedByteOffset this places an element right after the previous one in its slot, with
// alignment where needed: after a 12-byte position at offset 0, the next float element lands at
// 12.
constexpr UINT D3D11_APPEND_ALIGNED_ELEMENT = 0xffffffffu;
constexpr UINT D3D11_DEFAULT_SAMPLE_MASK = 0xffffffffu;
constexpr float D3D11_FLOAT32_MAX = FLT_MAX;

// Declared by name alone, which is enough because D3D11CreateDevice takes just a pointer to it.
struct IDXGIAdapter;

enum D3D11_CREATE_DEVICE_FLAG
{
  D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1,
  D3D11_CREATE_DEVICE_DEBUG = 0x2,
  D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20,
};

// The top bit of an HRESULT marks failure, and 0x887A0004 has it set. The literal is unsigned,
// hence the explicit cast to HRESULT.
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);

using D3D11_PRIMITIVE_TOPOLOGY = D3D_PRIMITIVE_TOPOLOGY;

// Usage decides who may touch the memory. An immutable resource must get its data at creation, a
// dynamic one is written by the CPU through Map, and a staging one cannot be bound to the pipeline
// but can be copied to and read back.
enum D3D11_USAGE
{
  D3D11_USAGE_DEFAULT = 0,
  D3D11_USAGE_IMMUTABLE = 1,
  D3D11_USAGE_DYNAMIC = 2,
  D3D11_USAGE_STAGING = 3,
};

// Single bits, joined with OR into BindFlags. A texture that is drawn into and later sampled needs
// 0x20 | 0x8 = 0x28; a view of a kind not named at creation cannot be made.
enum D3D11_BIND_FLAG
{
  D3D11_BIND_VERTEX_BUFFER = 0x1,
  D3D11_BIND_INDEX_BUFFER = 0x2,
  D3D11_BIND_CONSTANT_BUFFER = 0x4,
  D3D11_BIND_SHADER_RESOURCE = 0x8,
  D3D11_BIND_STREAM_OUTPUT = 0x10,
  D3D11_BIND_RENDER_TARGET = 0x20,
  D3D11_BIND_DEPTH_STENCIL = 0x40,
  D3D11_BIND_UNORDERED_ACCESS = 0x80,
};

enum D3D11_CPU_ACCESS_FLAG
{
  D3D11_CPU_ACCESS_WRITE = 0x10000,
  D3D11_CPU_ACCESS_READ = 0x20000,
};

// These are alternatives, not bits to combine. WRITE_DISCARD gives fresh memory whose old contents
// are undefined, so the whole resource must be rewritten; WRITE_NO_OVERWRITE keeps the contents,
// and the caller promises not to touch parts the GPU may still be using.
enum D3D11_MAP
{
  D3D11_MAP_READ = 1,
  D3D11_MAP_WRITE = 2,
  D3D11_MAP_READ_WRITE = 3,
  D3D11_MAP_WRITE_DISCARD = 4,
  D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

enum D3D11_INPUT_CLASSIFICATION
{
  D3D11_INPUT_PER_VERTEX_DATA = 0,
  D3D11_INPUT_PER_INSTANCE_DATA = 1,
};

// The values are built from fields: mip filter from bit 0, magnification from bit 2, minification
// from bit 4, each 0 for point and 1 for linear. So 0x11 is linear minification (0x10), point
// magnification (0) and linear mip (0x1). Anisotropic adds 0x40 to the all-linear 0x15.
enum D3D11_FILTER
{
  D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
  D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR = 0x1,
  D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x4,
  D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR = 0x5,
  D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT = 0x10,
  D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x11,
  D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
  D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
  D3D11_FILTER_ANISOTROPIC = 0x55,
};

// Numbering starts at 1, so a zeroed sampler descriptor holds no valid address mode: all three
// axes must be set, even for a 2D texture.
enum D3D11_TEXTURE_ADDRESS_MODE
{
  D3D11_TEXTURE_ADDRESS_WRAP = 1,
  D3D11_TEXTURE_ADDRESS_MIRROR = 2,
  D3D11_TEXTURE_ADDRESS_CLAMP = 3,
  D3D11_TEXTURE_ADDRESS_BORDER = 4,
  D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};

enum D3D11_COMPARISON_FUNC
{
  D3D11_COMPARISON_NEVER = 1,
  D3D11_COMPARISON_LESS = 2,
  D3D11_COMPARISON_EQUAL = 3,
  D3D11_COMPARISON_LESS_EQUAL = 4,
  D3D11_COMPARISON_GREATER = 5,
  D3D11_COMPARISON_NOT_EQUAL = 6,
  D3D11_COMPARISON_GREATER_EQUAL = 7,
  D3D11_COMPARISON_ALWAYS = 8,
};

// Factors multiply the source and destination colours before the blend operation joins them. With
// SRC_ALPHA and INV_SRC_ALPHA, a source of 1.0 at alpha 0.25 over 0.4 gives 0.25 + 0.75 * 0.4 =
// 0.55. The _COLOR factors are not valid in the alpha fields, and the numbering skips 12 and 13.
enum D3D11_BLEND
{
  D3D11_BLEND_ZERO = 1,
  D3D11_BLEND_ONE = 2,
  D3D11_BLEND_SRC_COLOR = 3,
  D3D11_BLEND_INV_SRC_COLOR = 4,
  D3D11_BLEND_SRC_ALPHA = 5,
  D3D11_BLEND_INV_SRC_ALPHA = 6,
  D3D11_BLEND_DEST_ALPHA = 7,
  D3D11_BLEND_INV_DEST_ALPHA = 8,
  D3D11_BLEND_DEST_COLOR = 9,
  D3D11_BLEND_INV_DEST_COLOR = 10,
  D3D11_BLEND_SRC_ALPHA_SAT = 11,
  D3D11_BLEND_BLEND_FACTOR = 14,
  D3D11_BLEND_INV_BLEND_FACTOR = 15,
  D3D11_BLEND_SRC1_COLOR = 16,
  D3D11_BLEND_INV_SRC1_COLOR = 17,
  D3D11_BLEND_SRC1_ALPHA = 18,
  D3D11_BLEND_INV_SRC1_ALPHA = 19,
};

// SUBTRACT is source minus destination, and REV_SUBTRACT the other way round. MIN and MAX compare
// the unscaled values and ignore the blend factors.
enum D3D11_BLEND_OP
{
  D3D11_BLEND_OP_ADD = 1,
  D3D11_BLEND_OP_SUBTRACT = 2,
  D3D11_BLEND_OP_REV_SUBTRACT = 3,
  D3D11_BLEND_OP_MIN = 4,
  D3D11_BLEND_OP_MAX = 5,
};

// One bit per channel, so ALL is 1 + 2 + 4 + 8 = 15, and RGB without alpha is 7.
enum D3D11_COLOR_WRITE_ENABLE
{
  D3D11_COLOR_WRITE_ENABLE_RED = 1,
  D3D11_COLOR_WRITE_ENABLE_GREEN = 2,
  D3D11_COLOR_WRITE_ENABLE_BLUE = 4,
  D3D11_COLOR_WRITE_ENABLE_ALPHA = 8,
  D3D11_COLOR_WRITE_ENABLE_ALL = 15,
};

enum D3D11_FILL_MODE
{
  D3D11_FILL_WIREFRAME = 2,
  D3D11_FILL_SOLID = 3,
};

enum D3D11_CULL_MODE
{
  D3D11_CULL_NONE = 1,
  D3D11_CULL_FRONT = 2,
  D3D11_CULL_BACK = 3,
};

enum D3D11_DEPTH_WRITE_MASK
{
  D3D11_DEPTH_WRITE_MASK_ZERO = 0,
  D3D11_DEPTH_WRITE_MASK_ALL = 1,
};

// The _SAT forms stop at the ends of the range, while INCR and DECR wrap: on an 8-bit stencil
// value of 255, INCR_SAT leaves 255 and INCR gives 0.
enum D3D11_STENCIL_OP
{
  D3D11_STENCIL_OP_KEEP = 1,
  D3D11_STENCIL_OP_ZERO = 2,
  D3D11_STENCIL_OP_REPLACE = 3,
  D3D11_STENCIL_OP_INCR_SAT = 4,
  D3D11_STENCIL_OP_DECR_SAT = 5,
  D3D11_STENCIL_OP_INVERT = 6,
  D3D11_STENCIL_OP_INCR = 7,
  D3D11_STENCIL_OP_DECR = 8,
};

struct D3D11_BUFFER_DESC
{
  // For a constant buffer this must be a multiple of 16, so 20 bytes of data need a ByteWidth of
  // 32.
  UINT ByteWidth;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
  UINT StructureByteStride;
};

struct D3D11_TEXTURE2D_DESC
{
  UINT Width;
  UINT Height;
  // Zero asks for the full chain down to 1x1, which is 9 levels for a 256x256 texture. A render
  // target that needs no smaller levels should say 1.
  UINT MipLevels;
  UINT ArraySize;
  DXGI_FORMAT Format;
  DXGI_SAMPLE_DESC SampleDesc;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
};

struct D3D11_SUBRESOURCE_DATA
{
  const void* pSysMem;
  // Bytes from the start of one row to the next in the caller's memory, which may include padding.
  // It matters for textures and has no meaning for buffers.
  UINT SysMemPitch;
  UINT SysMemSlicePitch;
};

struct D3D11_MAPPED_SUBRESOURCE
{
  void* pData;
  // Can be larger than the width times the pixel size. For 100 pixels of 4 bytes the data is 400
  // bytes, yet the pitch may be 512, so copy row by row and advance by RowPitch, not by the row's
  // own size.
  UINT RowPitch;
  UINT DepthPitch;
};

// Describes one vertex attribute. SemanticName with SemanticIndex is matched to the vertex
// shader's input, so a differing name makes CreateInputLayout fail. InstanceDataStepRate must be 0
// for per-vertex data.
struct D3D11_INPUT_ELEMENT_DESC
{
  LPCSTR SemanticName;
  UINT SemanticIndex;
  DXGI_FORMAT Format;
  UINT InputSlot;
  UINT AlignedByteOffset;
  D3D11_INPUT_CLASSIFICATION InputSlotClass;
  UINT InstanceDataStepRate;
};

struct D3D11_SAMPLER_DESC
{
  D3D11_FILTER Filter;
  D3D11_TEXTURE_ADDRESS_MODE AddressU;
  D3D11_TEXTURE_ADDRESS_MODE AddressV;
  D3D11_TEXTURE_ADDRESS_MODE AddressW;
  FLOAT MipLODBias;
  UINT MaxAnisotropy;
  D3D11_COMPARISON_FUNC ComparisonFunc;
  FLOAT BorderColor[4];
  FLOAT MinLOD;
  // Upper limit of the mip level used. A zeroed descriptor limits sampling to the most detailed
  // level; D3D11_FLOAT32_MAX lifts the limit.
  FLOAT MaxLOD;
};

struct D3D11_RENDER_TARGET_BLEND_DESC
{
  BOOL BlendEnable;
  D3D11_BLEND SrcBlend;
  D3D11_BLEND DestBlend;
  D3D11_BLEND_OP BlendOp;
  D3D11_BLEND SrcBlendAlpha;
  D3D11_BLEND DestBlendAlpha;
  D3D11_BLEND_OP BlendOpAlpha;
  // Applies even when BlendEnable is false: a zeroed descriptor has a mask of 0, and nothing is
  // written to the target.
  UINT8 RenderTargetWriteMask;
};

struct D3D11_BLEND_DESC
{
  BOOL AlphaToCoverageEnable;
  // When false, RenderTarget[0] holds for all targets and the other seven entries are ignored.
  BOOL IndependentBlendEnable;
  D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

struct D3D11_RASTERIZER_DESC
{
  D3D11_FILL_MODE FillMode;
  D3D11_CULL_MODE CullMode;
  // False makes clockwise triangles, as seen on the target, the front ones. This decides what
  // CULL_FRONT and CULL_BACK drop.
  BOOL FrontCounterClockwise;
  INT DepthBias;
  FLOAT DepthBiasClamp;
  FLOAT SlopeScaledDepthBias;
  BOOL DepthClipEnable;
  BOOL ScissorEnable;
  BOOL MultisampleEnable;
  BOOL AntialiasedLineEnable;
};

struct D3D11_DEPTH_STENCILOP_DESC
{
  D3D11_STENCIL_OP StencilFailOp;
  D3D11_STENCIL_OP StencilDepthFailOp;
  D3D11_STENCIL_OP StencilPassOp;
  D3D11_COMPARISON_FUNC StencilFunc;
};

struct D3D11_DEPTH_STENCIL_DESC
{
  BOOL DepthEnable;
  D3D11_DEPTH_WRITE_MASK DepthWriteMask;
  D3D11_COMPARISON_FUNC DepthFunc;
  BOOL StencilEnable;
  UINT8 StencilReadMask;
  UINT8 StencilWriteMask;
  D3D11_DEPTH_STENCILOP_DESC FrontFace;
  D3D11_DEPTH_STENCILOP_DESC BackFace;
};

// Maps clip space to target pixels, with the origin at the top left and y downwards. With TopLeftX
// 100 and Width 800, clip x = 0 lands at 100 + (0 + 1) * 400 = 500. The depth limits must lie
// within 0 to 1.
struct D3D11_VIEWPORT
{
  FLOAT TopLeftX;
  FLOAT TopLeftY;
  FLOAT Width;
  FLOAT Height;
  FLOAT MinDepth;
  FLOAT MaxDepth;
};

// View descriptors are only ever passed as null here (a view of the whole resource).
struct D3D11_SHADER_RESOURCE_VIEW_DESC;
struct D3D11_RENDER_TARGET_VIEW_DESC;

// The interface identifiers are declared here without a definition, so using one, for instance in
// QueryInterface, requires linking with the library that defines it. C linkage keeps their names
// unmangled.
extern "C" D3DGL_API const IID IID_ID3D11DeviceChild;
extern "C" D3DGL_API const IID IID_ID3D11Device;
extern "C" D3DGL_API const IID IID_ID3D11DeviceContext;
extern "C" D3DGL_API const IID IID_ID3D11Resource;
extern "C" D3DGL_API const IID IID_ID3D11Buffer;
extern "C" D3DGL_API const IID IID_ID3D11Texture2D;
extern "C" D3DGL_API const IID IID_ID3D11View;
extern "C" D3DGL_API const IID IID_ID3D11ShaderResourceView;
extern "C" D3DGL_API const IID IID_ID3D11RenderTargetView;
extern "C" D3DGL_API const IID IID_ID3D11DepthStencilView;
extern "C" D3DGL_API const IID IID_ID3D11VertexShader;
extern "C" D3DGL_API const IID IID_ID3D11PixelShader;
extern "C" D3DGL_API const IID IID_ID3D11InputLayout;
extern "C" D3DGL_API const IID IID_ID3D11SamplerState;
extern "C" D3DGL_API const IID IID_ID3D11BlendState;
extern "C" D3DGL_API const IID IID_ID3D11RasterizerState;
extern "C" D3DGL_API const IID IID_ID3D11DepthStencilState;
extern "C" D3DGL_API const IID IID_ID3D11ClassInstance;
extern "C" D3DGL_API const IID IID_ID3D11ClassLinkage;

struct ID3D11Device;

struct ID3D11DeviceChild : IUnknown
{
  // The returned device carries a new reference, which the caller must release.
  virtual void STDMETHODCALLTYPE GetDevice(ID3D11Device** ppDevice) = 0;

protected:
  // Protected and not virtual, here and in the interfaces below: deleting through an interface
  // pointer does not compile, so callers must end their use with Release.
  ~ID3D11DeviceChild() = default;
};

enum D3D11_RESOURCE_DIMENSION
{
  D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
  D3D11_RESOURCE_DIMENSION_BUFFER = 1,
  D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
  D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
  D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

struct ID3D11Resource : ID3D11DeviceChild
{
  // Tells a holder of the base pointer what the resource is, before it is treated as a buffer or a
  // 2D texture.
  virtual void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION* pResourceDimension) = 0;

protected:
  ~ID3D11Resource() = default;
};

struct ID3D11Buffer : ID3D11Resource
{
  virtual void STDMETHODCALLTYPE GetDesc(D3D11_BUFFER_DESC* pDesc) = 0;

protected:
  ~ID3D11Buffer() = default;
};

struct ID3D11Texture2D : ID3D11Resource
{
  virtual void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* pDesc) = 0;

protected:
  ~ID3D11Texture2D() = default;
};

struct ID3D11View : ID3D11DeviceChild
{
  // Leads from a view back to its texture or buffer. The result has a reference added for the
  // caller, and a missed Release keeps the resource alive.
  virtual void STDMETHODCALLTYPE GetResource(ID3D11Resource** ppResource) = 0;

protected:
  ~ID3D11View() = default;
};

// Adds no methods to ID3D11View. The separate type lets the compiler refuse a render target view
// where a shader input is expected.
struct ID3D11ShaderResourceView : ID3D11View
{
protected:
  ~ID3D11ShaderResourceView() = default;
};

struct ID3D11RenderTargetView : ID3D11View
{
protected:
  ~ID3D11RenderTargetView() = default;
};

// Declared for the signatures that take it; never made here.
struct ID3D11DepthStencilView : ID3D11View
{
protected:
  ~ID3D11DepthStencilView() = default;
};

struct ID3D11VertexShader : ID3D11DeviceChild
{
protected:
  ~ID3D11VertexShader() = default;
};

struct ID3D11PixelShader : ID3D11DeviceChild
{
protected:
  ~ID3D11PixelShader() = default;
};

struct ID3D11InputLayout : ID3D11DeviceChild
{
protected:
  ~ID3D11InputLayout() = default;
};

struct ID3D11SamplerState : ID3D11DeviceChild
{
  virtual void STDMETHODCALLTYPE GetDesc(D3D11_SAMPLER_DESC* pDesc) = 0;

protected:
  ~ID3D11SamplerState() = default;
};

struct ID3D11BlendState : ID3D11DeviceChild
{
  virtual void STDMETHODCALLTYPE GetDesc(D3D11_BLEND_DESC* pDesc) = 0;

protected:
  ~ID3D11BlendState() = default;
};

struct ID3D11RasterizerState : ID3D11DeviceChild
{
  virtual void STDMETHODCALLTYPE GetDesc(D3D11_RASTERIZER_DESC* pDesc) = 0;

protected:
  ~ID3D11RasterizerState() = default;
};

struct ID3D11DepthStencilState : ID3D11DeviceChild
{
  virtual void STDMETHODCALLTYPE GetDesc(D3D11_DEPTH_STENCIL_DESC* pDesc) = 0;

protected:
  ~ID3D11DepthStencilState() = default;
};

// Declared for the signatures that take them; never made here.
struct ID3D11ClassInstance : ID3D11DeviceChild
{
protected:
  ~ID3D11ClassInstance() = default;
};

struct ID3D11ClassLinkage : ID3D11DeviceChild
{
protected:
  ~ID3D11ClassLinkage() = default;
};

struct ID3D11DeviceContext : ID3D11DeviceChild
{
  // Fills slots from StartSlot on; a null entry empties its slot. Direct3D 11 does not let a
  // resource be read while it is bound for output, so a texture just drawn into must leave the
  // render targets before it is bound here.
  virtual void STDMETHODCALLTYPE PSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                      ID3D11ShaderResourceView* const* ppShaderResourceViews) = 0;
  // Without class linkage the instance array is null and the count 0. A null shader unbinds the
  // stage.
  virtual void STDMETHODCALLTYPE PSSetShader(ID3D11PixelShader* pPixelShader,
                                             ID3D11ClassInstance* const* ppClassInstances, UINT NumClassInstances) = 0;
  virtual void STDMETHODCALLTYPE PSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                               ID3D11SamplerState* const* ppSamplers) = 0;
  virtual void STDMETHODCALLTYPE VSSetShader(ID3D11VertexShader* pVertexShader,
                                             ID3D11ClassInstance* const* ppClassInstances, UINT NumClassInstances) = 0;
  virtual void STDMETHODCALLTYPE Draw(UINT VertexCount, UINT StartVertexLocation) = 0;
  // WRITE_DISCARD needs a resource with dynamic usage and CPU write access. The pointer in
  // pMappedResource holds only until Unmap, and must not be used if the call fails.
  virtual HRESULT STDMETHODCALLTYPE Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                                        D3D11_MAPPED_SUBRESOURCE* pMappedResource) = 0;
  // Must follow each successful Map, with the same subresource, before the GPU uses the resource.
  virtual void STDMETHODCALLTYPE Unmap(ID3D11Resource* pResource, UINT Subresource) = 0;
  virtual void STDMETHODCALLTYPE PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                      ID3D11Buffer* const* ppConstantBuffers) = 0;
  virtual void STDMETHODCALLTYPE IASetInputLayout(ID3D11InputLayout* pInputLayout) = 0;
  // The three arrays run in parallel with NumBuffers entries each; strides and offsets are in
  // bytes.
  virtual void STDMETHODCALLTYPE IASetVertexBuffers(UINT StartSlot, UINT NumBuffers,
                                                    ID3D11Buffer* const* ppVertexBuffers, const UINT* pStrides,
                                                    const UINT* pOffsets) = 0;
  virtual void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) = 0;
  // Replaces the whole set: slots from NumViews upwards are emptied too. The viewport is left as
  // it was, so a target of another size needs its own RSSetViewports.
  virtual void STDMETHODCALLTYPE OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                                                    ID3D11DepthStencilView* pDepthStencilView) = 0;
  // A null state restores the default, with blending off, and a null factor means 1 in all four
  // channels. SampleMask is normally D3D11_DEFAULT_SAMPLE_MASK; 0 would write no samples.
  virtual void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState* pBlendState, const FLOAT BlendFactor[4],
                                                 UINT SampleMask) = 0;
  virtual void STDMETHODCALLTYPE OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState,
                                                        UINT StencilRef) = 0;
  virtual void STDMETHODCALLTYPE RSSetState(ID3D11RasterizerState* pRasterizerState) = 0;
  // Sets all viewports at once; those beyond NumViewports are disabled.
  virtual void STDMETHODCALLTYPE RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports) = 0;
  // Copies everything, so both must be different resources of the same type and size with
  // compatible formats. Copying into a staging texture and mapping that is the way to read back a
  // render target.
  virtual void STDMETHODCALLTYPE CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource) = 0;
  // Fills the whole view, regardless of viewport, scissor and blend state.
  virtual void STDMETHODCALLTYPE ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView,
                                                       const FLOAT ColorRGBA[4]) = 0;
  // The Get calls let code save the bindings before it changes them and put them back with the
  // matching Set calls. Each object returned has gained a reference, to be released after the
  // restore; empty slots come back as null.
  virtual void STDMETHODCALLTYPE PSGetShaderResources(UINT StartSlot, UINT NumViews,
                                                      ID3D11ShaderResourceView** ppShaderResourceViews) = 0;
  virtual void STDMETHODCALLTYPE PSGetShader(ID3D11PixelShader** ppPixelShader, ID3D11ClassInstance** ppClassInstances,
                                             UINT* pNumClassInstances) = 0;
  virtual void STDMETHODCALLTYPE PSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers) = 0;
  virtual void STDMETHODCALLTYPE VSGetShader(ID3D11VertexShader** ppVertexShader,
                                             ID3D11ClassInstance** ppClassInstances, UINT* pNumClassInstances) = 0;
  virtual void STDMETHODCALLTYPE PSGetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                      ID3D11Buffer** ppConstantBuffers) = 0;
  virtual void STDMETHODCALLTYPE IAGetInputLayout(ID3D11InputLayout** ppInputLayout) = 0;
  virtual void STDMETHODCALLTYPE IAGetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppVertexBuffers,
                                                    UINT* pStrides, UINT* pOffsets) = 0;
  virtual void STDMETHODCALLTYPE IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* pTopology) = 0;
  virtual void STDMETHODCALLTYPE OMGetRenderTargets(UINT NumViews, ID3D11RenderTargetView** ppRenderTargetViews,
                                                    ID3D11DepthStencilView** ppDepthStencilView) = 0;
  virtual void STDMETHODCALLTYPE OMGetBlendState(ID3D11BlendState** ppBlendState, FLOAT BlendFactor[4],
                                                 UINT* pSampleMask) = 0;
  virtual void STDMETHODCALLTYPE OMGetDepthStencilState(ID3D11DepthStencilState** ppDepthStencilState,
                                                        UINT* pStencilRef) = 0;
  virtual void STDMETHODCALLTYPE RSGetState(ID3D11RasterizerState** ppRasterizerState) = 0;
  // The count works both ways: on entry it is the room in pViewports, on return the number of
  // viewports. An array of D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE entries holds
  // any set.
  virtual void STDMETHODCALLTYPE RSGetViewports(UINT* pNumViewports, D3D11_VIEWPORT* pViewports) = 0;
  // Returns every binding to its default, render targets and viewports included, and so drops the
  // references the context held. The next draw must set up everything anew.
  virtual void STDMETHODCALLTYPE ClearState() = 0;
  virtual void STDMETHODCALLTYPE Flush() = 0;

protected:
  ~ID3D11DeviceContext() = default;
};

struct ID3D11Device : IUnknown
{
  // With null initial data the contents are undefined until written. On success the caller owns
  // one reference to the new object, as with the other Create calls.
  virtual HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* pDesc,
                                                 const D3D11_SUBRESOURCE_DATA* pInitialData,
                                                 ID3D11Buffer** ppBuffer) = 0;
  // Initial data is an array with one entry per subresource: 3 mip levels in 2 array slices need
  // 6.
  virtual HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                                    const D3D11_SUBRESOURCE_DATA* pInitialData,
                                                    ID3D11Texture2D** ppTexture2D) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateShaderResourceView(ID3D11Resource* pResource,
                                                             const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                                             ID3D11ShaderResourceView** ppSRView) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource* pResource,
                                                           const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                                           ID3D11RenderTargetView** ppRTView) = 0;
  // The bytecode serves to check the elements against the vertex shader's inputs, so the layout
  // also works with other shaders that have the same input signature.
  virtual HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pInputElementDescs,
                                                      UINT NumElements, const void* pShaderBytecodeWithInputSignature,
                                                      SIZE_T BytecodeLength, ID3D11InputLayout** ppInputLayout) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                       ID3D11ClassLinkage* pClassLinkage,
                                                       ID3D11VertexShader** ppVertexShader) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                      ID3D11ClassLinkage* pClassLinkage,
                                                      ID3D11PixelShader** ppPixelShader) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc,
                                                     ID3D11BlendState** ppBlendState) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                                                            ID3D11DepthStencilState** ppDepthStencilState) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                                                          ID3D11RasterizerState** ppRasterizerState) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc,
                                                       ID3D11SamplerState** ppSamplerState) = 0;
  virtual D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() = 0;
  // Returns the device's single immediate context with a reference added. It must not be used from
  // several threads at once without a lock.
  virtual void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) = 0;

protected:
  ~ID3D11Device() = default;
};

// With an adapter given, the driver type must be the unknown one; with null, the type picks the
// device. Feature levels are tried in array order, so the preferred one goes first, and
// pFeatureLevel receives the one chosen.
extern "C" D3DGL_API HRESULT WINAPI D3D11CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType,
                                                      HMODULE Software, UINT Flags,
                                                      const D3D_FEATURE_LEVEL* pFeatureLevels, UINT FeatureLevels,
                                                      UINT SDKVersion, ID3D11Device** ppDevice,
                                                      D3D_FEATURE_LEVEL* pFeatureLevel,
                                                      ID3D11DeviceContext** ppImmediateContext);
