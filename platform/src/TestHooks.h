// The places where the layer's test build reports to the test support of d3dgl/testing.h (the
// census, fault injection, the call journal, the constant-buffer hook, the variant builders'
// controls). The library the package ships is built from the same sources with D3DGL_TEST_HOOKS=0:
// there each of these is a constant or does nothing, decided at compile time, so its code paths
// call no hook. Only the sources that include this header are compiled once for each library.
#pragma once

#ifndef D3DGL_TEST_HOOKS
#error "a source that includes TestHooks.h is built once for both layer libraries: add it to d3dgl_hooked_sources in platform/CMakeLists.txt"
#endif

struct ID3D11Buffer;

namespace d3dgl
{

struct GlStateSnapshot;

constexpr bool testHooks = D3DGL_TEST_HOOKS != 0;

// Defined in testing.cpp, which only the test build compiles.
namespace hooks
{
void countObject(const char* interfaceName, int delta);
bool shouldFail(const char* operation);
void journal(const char* call);
void reportConstants(ID3D11Buffer* buffer, const void* bytes, unsigned byteWidth);
void countComStart();
void countComEnd();
bool variantsBuiltOffThread();
bool variantsBuiltAhead();
bool variantBuildersPaused();
void countVariantBuilt();
void countVariantMiss();
void countHoistedDraw();
void markBuilderThread();
void countProgramLinked();
void reportWarmedTextures(const GlStateSnapshot& state);
void reportWarmedDraw();
bool headlessDevicesUseOpenGLES();
} // namespace hooks

// A COM object made (+1) or ended (-1), for the census.
inline void countObject(const char* interfaceName, int delta)
{
  if constexpr (testHooks)
    hooks::countObject(interfaceName, delta);
}

// Whether a fault armed with failCall makes this call of `operation` fail.
inline bool shouldFail(const char* operation)
{
  if constexpr (testHooks)
    return hooks::shouldFail(operation);
  else
    return false;
}

// A device-context call, for the journal.
inline void journal(const char* call)
{
  if constexpr (testHooks)
    hooks::journal(call);
}

// A constant buffer as an Unmap leaves it.
inline void reportConstants(ID3D11Buffer* buffer, const void* bytes, unsigned byteWidth)
{
  if constexpr (testHooks)
    hooks::reportConstants(buffer, bytes, byteWidth);
}

// A successful CoInitializeEx, and a CoUninitialize, for comCounts.
inline void countComStart()
{
  if constexpr (testHooks)
    hooks::countComStart();
}

inline void countComEnd()
{
  if constexpr (testHooks)
    hooks::countComEnd();
}

// Whether a device attached to a host's context builds its pixel program variants on a thread of
// its own; the shipped layer always does.
inline bool variantsBuiltOffThread()
{
  if constexpr (testHooks)
    return hooks::variantsBuiltOffThread();
  else
    return true;
}

// Whether such a device builds ahead the variants it is asked to prepare; the shipped layer always does.
inline bool variantsBuiltAhead()
{
  if constexpr (testHooks)
    return hooks::variantsBuiltAhead();
  else
    return true;
}

// Whether the tests hold every variant builder still.
inline bool variantBuildersPaused()
{
  if constexpr (testHooks)
    return hooks::variantBuildersPaused();
  else
    return false;
}

// A variant built (or failed to build), and a draw that went on without its variant.
inline void countVariantBuilt()
{
  if constexpr (testHooks)
    hooks::countVariantBuilt();
}

inline void countVariantMiss()
{
  if constexpr (testHooks)
    hooks::countVariantMiss();
}

// A draw that gave its variant the values hoisted out of it.
inline void countHoistedDraw()
{
  if constexpr (testHooks)
    hooks::countHoistedDraw();
}

// The calling thread is a variant builder's, whose links countProgramLinked leaves out.
inline void markBuilderThread()
{
  if constexpr (testHooks)
    hooks::markBuilderThread();
}

// A program linked: on a drawing thread, a cost the builders are there to spare the host.
inline void countProgramLinked()
{
  if constexpr (testHooks)
    hooks::countProgramLinked();
}

// The state a builder is about to warm a variant in.
inline void reportWarmedTextures(const GlStateSnapshot& state)
{
  if constexpr (testHooks)
    hooks::reportWarmedTextures(state);
}

// A builder is about to warm a variant with the state its context holds now.
inline void reportWarmedDraw()
{
  if constexpr (testHooks)
    hooks::reportWarmedDraw();
}

// Whether a headless device draws through OpenGL ES 3 instead of desktop OpenGL 4.5; the shipped
// layer's headless devices use desktop OpenGL.
inline bool headlessDevicesUseOpenGLES()
{
  if constexpr (testHooks)
    return hooks::headlessDevicesUseOpenGLES();
  else
    return false;
}

} // namespace d3dgl
