// Test support that the real platform lacks: a census of live objects, fault injection, a
// journal of device-context calls and comparisons of bound state. Never used by the add-on itself.
// Only the layer's test build (CMake target d3dgl_testing, a library of the same name as the
// package's, which the host, tests, tools and benchmarks link) has it; the package's library has
// neither these functions nor the hooks behind them.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include <d3d11.h>

#include "d3dgl/export.h"
#include "d3dgl/gl_state.h"

namespace d3dgl
{

// Live COM objects made by the layer, in all and by interface name ("ID3D11Buffer", ...).
D3DGL_API int liveObjects();
D3DGL_API int liveObjects(const std::string& interfaceName);
D3DGL_API std::map<std::string, int> census();

// Makes the occurrence-th next call of the named operation fail ("Map", "CreateBuffer",
// "CreateTexture2D", "D3DCompile", "CoCreateInstance", ...). The call returns E_FAIL.
// "ProgramVariant" fails the next variant of a pixel program that the process has not built yet.
// "SharedContext" leaves the next device attached to a host's context without a variant builder.
// A GL function's name ("glClipControl") makes the context's loader give nothing for it, and a GL
// library's soname ("libEGL.so.1", "libGLX.so.0") makes opening it fail, at the next device made.
D3DGL_API void failCall(const std::string& operation, int occurrence = 1);
D3DGL_API void clearFaults();

// Journal of device-context calls by name, in order ("VSGetShader", "Draw", ...).
D3DGL_API void startJournal();
D3DGL_API std::vector<std::string> stopJournal();

// Everything a device context has bound, in every slot the layer models: objects by identity
// (no reference is taken), the values set with them, and viewports past the bound count zeroed.
// Read straight from the context's bookkeeping, not through its Get calls.
struct ContextState
{
  ID3D11VertexShader* vertexShader = nullptr;
  ID3D11PixelShader* pixelShader = nullptr;
  ID3D11InputLayout* inputLayout = nullptr;
  std::array<ID3D11Buffer*, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> vertexBuffers{};
  std::array<UINT, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> strides{};
  std::array<UINT, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> offsets{};
  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  // The pixel stage's.
  std::array<ID3D11Buffer*, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT> constantBuffers{};
  std::array<ID3D11ShaderResourceView*, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT> shaderResources{};
  std::array<ID3D11SamplerState*, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT> samplers{};
  ID3D11RasterizerState* rasterizerState = nullptr;
  UINT viewportCount = 0;
  std::array<D3D11_VIEWPORT, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE> viewports{};
  ID3D11BlendState* blendState = nullptr;
  std::array<FLOAT, 4> blendFactor{};
  UINT sampleMask = 0;
  ID3D11DepthStencilState* depthStencilState = nullptr;
  UINT stencilReference = 0;
  std::array<ID3D11RenderTargetView*, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT> renderTargets{};
};
D3DGL_API ContextState boundState(ID3D11DeviceContext* context);
// The slots in which two states differ ("vertex-buffer 3", "blend-factor", ...), space-separated;
// empty when they are equal. Numbers compare by their bits.
D3DGL_API std::string differences(const ContextState& got, const ContextState& want);
// Where two GL state snapshots differ: groups of bindings ("texture-units", ...) and settings by
// their names in the table ("GL_CULL_FACE", ...), space-separated; empty when they are equal.
D3DGL_API std::string differences(const GlStateSnapshot& got, const GlStateSnapshot& want);

// Shown every constant buffer as an Unmap leaves it: the buffer, the bytes written (read from the
// processor's side of the mapping) and their count. Called on the unmapping thread, with one hook
// for the process; nullptr (the default) turns it off.
using ConstantBufferHook = void (*)(ID3D11Buffer* buffer, const void* bytes, unsigned byteWidth);
D3DGL_API void setConstantBufferHook(ConstantBufferHook hook);

// Branch folding (pixel programs tailored to the outcomes of their uniform branches at each draw)
// is no switch of the test support but the layer's setting ORVANE_BRANCH_FOLDING, which each device
// reads from the environment as it is made: "0" turns it off for the devices made from then on.

// Whether devices attached to a host's context build their pixel program variants on a thread of
// their own (on by default) or, like headless devices, where they are drawn. Takes effect for
// devices attached from now on.
D3DGL_API void setVariantsBuiltOffThread(bool on);
// Whether such devices build ahead the variants asked for with prepareProgramVariants (on by default).
D3DGL_API void setVariantsBuiltAhead(bool on);
// Returns once every variant that a draw has asked a device's builder for is ready.
D3DGL_API void waitForProgramVariants();
// Returns once the builders have built and warmed everything asked of them, ahead of draws too.
D3DGL_API void waitForPreparedProgramVariants();
// While paused, builders start no new build, and draws that need one go on without it.
D3DGL_API void pauseProgramVariantBuilders(bool paused);
// Draws so far that went on without their variant, as it was not built yet.
D3DGL_API int programVariantMisses();
// Draws so far whose variant reads values worked out from the constants before the draw (the
// sines of the clock, say) rather than computing them at every pixel.
D3DGL_API int drawsWithHoistedValues();
// The 2D texture on each unit at the latest draw with which a builder warmed a variant.
D3DGL_API std::array<unsigned, GlStateSnapshot::textureUnits> lastWarmedTextures();
// What the builder's context reported at that draw: its profile (GL_CONTEXT_PROFILE_MASK) and the
// vertex attributes it read from a buffer.
struct WarmedAttribute
{
  int location;
  int components;
  int type;
  int stride;
};
struct WarmedDraw
{
  int profile = 0;
  std::vector<WarmedAttribute> attributes;
};
D3DGL_API WarmedDraw lastWarmedDraw();
// Program variants built in this process so far, counting those that failed to build.
D3DGL_API int programVariantsBuilt();
// Programs linked so far on threads other than the variant builders'.
D3DGL_API int programsLinkedOutsideBuilders();
// Empties the process-wide cache of variants, as a driver's cache is empty at a first run: shaders
// created from now on build every variant afresh at its first draw. Shaders that exist keep theirs.
D3DGL_API void forgetProgramVariants();
// How many shaders' code the process-wide cache holds, in use or not.
D3DGL_API int rememberedShaderCodes();

// Devices made by D3D11CreateDevice from now on draw through a headless OpenGL ES 3 context of their
// own instead of a desktop OpenGL 4.5 one (off by default), so that the layer's OpenGL ES path can
// be tested without a host.
D3DGL_API void useOpenGLESForHeadlessDevices(bool on);

// Returns once the GPU has done all the work given to the device of `context` so far, so that
// benchmarks can time drawing apart from reading back.
D3DGL_API void finishGpuWork(ID3D11DeviceContext* context);

// Counts of COM starts and ends on all threads, for checking that they pair up.
struct ComCounts
{
  int initializeSucceeded = 0;
  int uninitialize = 0;
};
D3DGL_API ComCounts comCounts();

} // namespace d3dgl
