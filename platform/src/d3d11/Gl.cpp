#include "d3d11/Gl.h"

#include <array>
#include <atomic>
#include <mutex>

#include "ComObject.h"

namespace d3dgl
{

#define D3DGL_DEFINE_GL_FUNCTION(Type, name) Type name = nullptr;
D3DGL_GL_FUNCTIONS(D3DGL_DEFINE_GL_FUNCTION)
#undef D3DGL_DEFINE_GL_FUNCTION

namespace
{
#define D3DGL_GL_FUNCTION_NAME(Type, name) #name,
constexpr const char* functionNames[] = {D3DGL_GL_FUNCTIONS(D3DGL_GL_FUNCTION_NAME)};
#undef D3DGL_GL_FUNCTION_NAME

std::once_flag filling;
std::atomic<bool> filled{false};
} // namespace

bool loadGlFunctions(const GlLoader& loader, std::string& why)
{
  // Every device looks them all up, so that a context whose loader lacks one is refused even once
  // the pointers are filled.
  std::array<GlEntryPoint, std::size(functionNames)> found{};
  for (std::size_t i = 0; i < found.size(); ++i)
  {
    // An injected fault (d3dgl::failCall with a function's name) takes it away from the loader.
    found[i] = shouldFail(functionNames[i]) ? nullptr : loader.lookup(functionNames[i]);
    if (!found[i])
    {
      why = std::string(loader.name) + " gives no " + functionNames[i];
      return false;
    }
  }
  std::call_once(filling,
                 [&found]
                 {
                   std::size_t next = 0;
#define D3DGL_FILL_GL_FUNCTION(Type, name) name = reinterpret_cast<Type>(found[next++]);
                   D3DGL_GL_FUNCTIONS(D3DGL_FILL_GL_FUNCTION)
#undef D3DGL_FILL_GL_FUNCTION
                   filled = true;
                 });
  return true;
}

bool glFunctionsLoaded()
{
  return filled;
}

} // namespace d3dgl
