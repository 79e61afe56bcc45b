#include "d3d11/Egl.h"

#include <array>
#include <mutex>

namespace d3dgl
{

#define D3DGL_DEFINE_EGL_FUNCTION(Type, name) Type name = nullptr;
D3DGL_EGL_FUNCTIONS(D3DGL_DEFINE_EGL_FUNCTION)
#undef D3DGL_DEFINE_EGL_FUNCTION

namespace
{
constexpr const char* soname = "libEGL.so.1";

#define D3DGL_EGL_FUNCTION_NAME(Type, name) #name,
constexpr const char* functionNames[] = {D3DGL_EGL_FUNCTIONS(D3DGL_EGL_FUNCTION_NAME)};
#undef D3DGL_EGL_FUNCTION_NAME

std::mutex lock;
bool loaded = false; // the library is held and the functions taken from it

GlEntryPoint lookUpGl(const char* function)
{
  return eglGetProcAddress(function);
}
} // namespace

bool loadEgl(Opening opening, std::string& why)
{
  // Asked on every call, as whether the process has the library is a question about now (and an
  // injected fault may take it away); the reference taken first is the one kept.
  RuntimeLibrary library(soname, opening, why);
  if (!library)
    return false;
  const std::lock_guard<std::mutex> guard(lock);
  if (loaded)
    return true;
  std::array<void*, std::size(functionNames)> found{};
  for (std::size_t i = 0; i < found.size(); ++i)
  {
    found[i] = library.symbol(functionNames[i]);
    if (!found[i])
    {
      why = std::string(soname) + " has no " + functionNames[i];
      return false;
    }
  }
  std::size_t next = 0;
#define D3DGL_FILL_EGL_FUNCTION(Type, name) name = reinterpret_cast<Type>(found[next++]);
  D3DGL_EGL_FUNCTIONS(D3DGL_FILL_EGL_FUNCTION)
#undef D3DGL_FILL_EGL_FUNCTION
  library.keep();
  loaded = true;
  return true;
}

GlLoader eglLoader()
{
  return {"eglGetProcAddress", lookUpGl};
}

} // namespace d3dgl
