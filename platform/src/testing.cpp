/*
 * Lets tests watch and steer the library from outside. The functions in hooks are the library's
 * side: they count events, record calls and ask whether to fail or how to behave, while the plain
 * functions arm, switch or read the same state. That state is process-wide, so it carries over
 * from one test to the next unless reset. Maps and the journal sit behind one mutex, with atomic
 * flags in front so that idle hooks stay cheap. Bound D3D11 state and GL snapshots can also be
 * compared, giving the names of what differs.
 */
#include "d3dgl/testing.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "TestHooks.h"
#include "compiler/FoldableShader.h"
#include "d3d11/Device.h"
#include "d3d11/DeviceContext.h"
#include "d3d11/Gl.h"
#include "d3d11/VariantBuilder.h"
#include "orvane/ComRef.h"

namespace d3dgl
{
namespace
{
// Guards live, faults and entries. The faultsArmed and journalOn flags are also written only while
// it is held, which keeps them in step with the data they describe.
std::mutex lock;
std::map<std::string, int> live;
// Maps an operation to the calls left up to and including the one that fails.
std::map<std::string, int> faults;
// Read without the lock on every Map and Create, so that no armed fault costs one load.
std::atomic<bool> faultsArmed{false};
// Read without the lock on every context call, so that a journal that is off costs one load.
std::atomic<bool> journalOn{false};
std::vector<std::string> entries;
// Read without the lock on every Unmap of a constant buffer.
std::atomic<ConstantBufferHook> constantHook{nullptr};
std::atomic<bool> offThread{true};
std::atomic<bool> ahead{true};
std::atomic<bool> buildersPaused{false};
// This counter and the three below only go up, so a test has to compare readings taken before and
// after its work.
std::atomic<int> variantMisses{0};
std::atomic<int> hoistedDraws{0};
std::atomic<int> variantsBuilt{0};
std::atomic<int> linksOutsideBuilders{0};
// Per thread and never cleared: once marked, a thread counts as a builder until it ends.
thread_local bool onBuilderThread = false;
// Guards warmedTextures and warmedDraw, separately from the lock above.
std::mutex warmedLock;
std::array<unsigned, GlStateSnapshot::textureUnits> warmedTextures{};
WarmedDraw warmedDraw;
std::atomic<bool> headlessOpenGLES{false};
std::atomic<int> comStarts{0};
std::atomic<int> comEnds{0};

// Yields raw pointers for comparing identity. They hold no reference, so they must not be used
// after the objects are released.
template <class T, std::size_t N>
std::array<T*, N> identities(const std::array<ComRef<T>, N>& slots)
{
  std::array<T*, N> objects{};
  for (std::size_t i = 0; i < N; ++i)
    objects[i] = slots[i].get();
  return objects;
}

// Compares bytes, not values: 0.0f and -0.0f differ, while two NaNs with equal bits match. Any
// padding inside Value would be compared too.
template <class Value>
bool sameBits(const Value& a, const Value& b)
{
  return std::memcmp(&a, &b, sizeof(Value)) == 0;
}

// Leaves a space after each entry, which the calling differences() trims at the end.
template <class T, std::size_t N>
void compareSlots(std::string& text, const std::array<T, N>& got, const std::array<T, N>& want, const char* name)
{
  for (std::size_t i = 0; i < N; ++i)
    if (!sameBits(got[i], want[i]))
      text += std::string(name) + " " + std::to_string(i) + " ";
}
} // namespace

void hooks::countObject(const char* interfaceName, int delta)
{
  std::lock_guard<std::mutex> guard(lock);
  // A name not seen before is inserted with 0, so the first delta of 1 gives 1. Dropping names
  // that return to 0 leaves census() with an empty map once everything is released.
  int& count = live[interfaceName];
  count += delta;
  if (count == 0)
    live.erase(interfaceName);
}

int liveObjects()
{
  std::lock_guard<std::mutex> guard(lock);
  int total = 0;
  for (const auto& entry : live)
    total += entry.second;
  return total;
}

int liveObjects(const std::string& interfaceName)
{
  std::lock_guard<std::mutex> guard(lock);
  const auto found = live.find(interfaceName);
  return found == live.end() ? 0 : found->second;
}

std::map<std::string, int> census()
{
  std::lock_guard<std::mutex> guard(lock);
  return live;
}

// An occurrence of 1 fails the next call, and 3 lets two calls pass and fails the third. Zero or
// less acts like 1. Arming the same operation again replaces its earlier count.
void failCall(const std::string& operation, int occurrence)
{
  std::lock_guard<std::mutex> guard(lock);
  faults[operation] = occurrence;
  faultsArmed = true;
}

void clearFaults()
{
  std::lock_guard<std::mutex> guard(lock);
  faults.clear();
  faultsArmed = false;
}

bool hooks::shouldFail(const char* operation)
{
  if (!faultsArmed.load(std::memory_order_relaxed))
    return false;
  // The flag only says that some fault is armed; the lookup under the lock decides whether it is
  // this operation's.
  std::lock_guard<std::mutex> guard(lock);
  const auto found = faults.find(operation);
  if (found == faults.end())
    return false;
  if (--found->second > 0)
    return false;
  // A fault fires once. Removing it lets later calls succeed, and removing the last one restores
  // the path that skips the lock.
  faults.erase(found);
  faultsArmed = !faults.empty();
  return true;
}

void startJournal()
{
  std::lock_guard<std::mutex> guard(lock);
  entries.clear();
  journalOn = true;
}

std::vector<std::string> stopJournal()
{
  std::lock_guard<std::mutex> guard(lock);
  journalOn = false;
  // The result is built before guard is destroyed, so the move still happens under the lock.
  // startJournal() clears whatever the moved-from vector holds.
  return std::move(entries);
}

void hooks::journal(const char* call)
{
  if (!journalOn.load(std::memory_order_relaxed))
    return;
  std::lock_guard<std::mutex> guard(lock);
  // The journal may have been stopped while this thread waited for the lock. Without the second
  // check, a late call would land in entries after they had been handed over.
  if (journalOn)
    entries.emplace_back(call);
}

// The context must be this library's DeviceContext, since the cast is unchecked. The pointers in
// the result are borrowed, so the snapshot is good for comparison only while the objects live.
ContextState boundState(ID3D11DeviceContext* context)
{
  const BoundState& bound = static_cast<DeviceContext*>(context)->bound();
  ContextState state;
  state.vertexShader = bound.vertexShader.get();
  state.pixelShader = bound.pixelShader.get();
  state.inputLayout = bound.inputLayout.get();
  state.vertexBuffers = identities(bound.vertexBuffers);
  state.strides = bound.strides;
  state.offsets = bound.offsets;
  state.topology = bound.topology;
  state.constantBuffers = identities(bound.psConstantBuffers);
  state.shaderResources = identities(bound.psResources);
  state.samplers = identities(bound.psSamplers);
  state.rasterizerState = bound.rasterizerState.get();
  state.viewportCount = bound.viewportCount;
  // Only entries within the count are copied: with a count of 2, slots 0 and 1. Whatever the bound
  // array holds beyond them is left out.
  std::copy_n(bound.viewports.begin(), bound.viewportCount, state.viewports.begin());
  state.blendState = bound.blendState.get();
  state.blendFactor = bound.blendFactor;
  state.sampleMask = bound.sampleMask;
  state.depthStencilState = bound.depthStencilState.get();
  state.stencilReference = bound.stencilReference;
  state.renderTargets = identities(bound.renderTargets);
  return state;
}

// Returns names separated by spaces, with a slot number for arrays, and an empty string when
// nothing differs. A different topology and a different sampler in slot 2 give "topology sampler
// 2".
std::string differences(const ContextState& got, const ContextState& want)
{
  std::string text;
  auto compare = [&text](bool same, const char* name)
  {
    if (!same)
      text += std::string(name) + " ";
  };
  compare(got.vertexShader == want.vertexShader, "vertex-shader");
  compare(got.pixelShader == want.pixelShader, "pixel-shader");
  compare(got.inputLayout == want.inputLayout, "input-layout");
  compareSlots(text, got.vertexBuffers, want.vertexBuffers, "vertex-buffer");
  compareSlots(text, got.strides, want.strides, "stride");
  compareSlots(text, got.offsets, want.offsets, "offset");
  compare(got.topology == want.topology, "topology");
  compareSlots(text, got.constantBuffers, want.constantBuffers, "constant-buffer");
  compareSlots(text, got.shaderResources, want.shaderResources, "shader-resource");
  compareSlots(text, got.samplers, want.samplers, "sampler");
  compare(got.rasterizerState == want.rasterizerState, "rasterizer-state");
  compare(got.viewportCount == want.viewportCount, "viewport-count");
  compareSlots(text, got.viewports, want.viewports, "viewport");
  compare(got.blendState == want.blendState, "blend-state");
  compare(sameBits(got.blendFactor, want.blendFactor), "blend-factor");
  compare(got.sampleMask == want.sampleMask, "sample-mask");
  compare(got.depthStencilState == want.depthStencilState, "depth-stencil-state");
  compare(got.stencilReference == want.stencilReference, "stencil-reference");
  compareSlots(text, got.renderTargets, want.renderTargets, "render-target");
  if (!text.empty())
    text.pop_back();
  return text;
}

// Bindings, uniform blocks and texture units are each compared as one block, so a single changed
// texture reports just "texture-units". Settings are compared row by row, and the same row of
// glSettings supplies the name.
std::string differences(const GlStateSnapshot& got, const GlStateSnapshot& want)
{
  std::string text;
  auto compare = [&text](const auto& gotGroup, const auto& wantGroup, const char* name)
  {
    if (!sameBits(gotGroup, wantGroup))
      text += std::string(name) + " ";
  };
  compare(got.bindings, want.bindings, "bindings");
  compare(got.uniformBlocks, want.uniformBlocks, "uniform-buffers");
  compare(got.units, want.units, "texture-units");
  for (std::size_t row = 0; row < glSettingCount; ++row)
    compare(got.settings[row], want.settings[row], glSettings[row].name);
  if (!text.empty())
    text.pop_back();
  return text;
}

// A null hook switches reporting off. A call already in progress on another thread may still reach
// the previous hook.
void setConstantBufferHook(ConstantBufferHook hook)
{
  constantHook.store(hook);
}

void hooks::reportConstants(ID3D11Buffer* buffer, const void* bytes, unsigned byteWidth)
{
  // The pointer is loaded once into a local, so clearing the hook between the test and the call
  // cannot lead to a call through null.
  if (const ConstantBufferHook hook = constantHook.load(std::memory_order_relaxed))
    hook(buffer, bytes, byteWidth);
}

void setVariantsBuiltOffThread(bool on)
{
  offThread.store(on);
}

bool hooks::variantsBuiltOffThread()
{
  return offThread.load(std::memory_order_relaxed);
}

void setVariantsBuiltAhead(bool on)
{
  ahead.store(on);
}

bool hooks::variantsBuiltAhead()
{
  return ahead.load(std::memory_order_relaxed);
}

void waitForProgramVariants()
{
  VariantBuilder::waitForAll(false);
}

void waitForPreparedProgramVariants()
{
  VariantBuilder::waitForAll(true);
}

void pauseProgramVariantBuilders(bool paused)
{
  // Stored before the wake-up, so that a builder that wakes and asks variantBuildersPaused() finds
  // the new value.
  buildersPaused = paused;
  VariantBuilder::wakeAll();
}

bool hooks::variantBuildersPaused()
{
  return buildersPaused.load();
}

int programVariantMisses()
{
  return variantMisses.load();
}

void hooks::countVariantMiss()
{
  ++variantMisses;
}

int drawsWithHoistedValues()
{
  return hoistedDraws.load();
}

void hooks::countHoistedDraw()
{
  ++hoistedDraws;
}

// Keeps just the latest report, and of each unit just the 2D texture name.
void hooks::reportWarmedTextures(const GlStateSnapshot& state)
{
  const std::lock_guard<std::mutex> guard(warmedLock);
  for (int unit = 0; unit < GlStateSnapshot::textureUnits; ++unit)
    warmedTextures[unit] = static_cast<unsigned>(state.units[unit].textures[GlStateSnapshot::texture2dTarget]);
}

std::array<unsigned, GlStateSnapshot::textureUnits> lastWarmedTextures()
{
  const std::lock_guard<std::mutex> guard(warmedLock);
  return warmedTextures;
}

// Needs a current GL context, because everything it records is queried from there.
void hooks::reportWarmedDraw()
{
  WarmedDraw draw;
  // Desktop OpenGL only: OpenGL ES has no profiles, and reports an error for the query.
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // ES version strings start with "OpenGL ES", which is the nine characters compared, while
  // desktop ones start with the version number. On ES, or with no version string, the profile
  // keeps its initial value.
  if (version && std::strncmp(version, "OpenGL ES", 9) != 0)
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &draw.profile);
  GLint locations = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &locations);
  for (GLint location = 0; location < locations; ++location)
  {
    const auto attribute = [&](GLenum name)
    {
      GLint value = 0;
      glGetVertexAttribiv(static_cast<GLuint>(location), name, &value);
      return value;
    };
    // Disabled arrays are skipped, so an index into attributes is not a location; each entry
    // carries its own.
    if (attribute(GL_VERTEX_ATTRIB_ARRAY_ENABLED))
      draw.attributes.push_back({location, attribute(GL_VERTEX_ATTRIB_ARRAY_SIZE),
                                 attribute(GL_VERTEX_ATTRIB_ARRAY_TYPE), attribute(GL_VERTEX_ATTRIB_ARRAY_STRIDE)});
  }
  // Taken only after the GL queries, so readers wait for no more than the move.
  const std::lock_guard<std::mutex> guard(warmedLock);
  warmedDraw = std::move(draw);
}

WarmedDraw lastWarmedDraw()
{
  const std::lock_guard<std::mutex> guard(warmedLock);
  return warmedDraw;
}

int programVariantsBuilt()
{
  return variantsBuilt.load();
}

void hooks::countVariantBuilt()
{
  ++variantsBuilt;
}

int programsLinkedOutsideBuilders()
{
  return linksOutsideBuilders.load();
}

void hooks::markBuilderThread()
{
  onBuilderThread = true;
}

void hooks::countProgramLinked()
{
  if (!onBuilderThread)
    ++linksOutsideBuilders;
}

void forgetProgramVariants()
{
  FoldableShader::forgetAll();
}

int rememberedShaderCodes()
{
  return int(FoldableShader::remembered());
}

void useOpenGLESForHeadlessDevices(bool on)
{
  headlessOpenGLES.store(on);
}

bool hooks::headlessDevicesUseOpenGLES()
{
  return headlessOpenGLES.load(std::memory_order_relaxed);
}

void hooks::countComStart()
{
  ++comStarts;
}

void hooks::countComEnd()
{
  ++comEnds;
}

// The two counts are loaded one after the other, so they form a consistent pair only while no
// thread is starting or ending COM.
ComCounts comCounts()
{
  ComCounts counts;
  counts.initializeSucceeded = comStarts.load();
  counts.uninitialize = comEnds.load();
  return counts;
}

void finishGpuWork(ID3D11DeviceContext* context)
{
  if (!context)
    return;
  orvane::ComRef<ID3D11Device> device;
  context->GetDevice(device.put());
  // glFinish acts on the calling thread's current context, so the device's context must be made
  // current first. The cast requires a device created by this library.
  static_cast<Device*>(device.get())->makeCurrent();
  glFinish();
}

} // namespace d3dgl
