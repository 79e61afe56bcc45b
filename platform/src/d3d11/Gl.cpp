#include "d3d11/Gl.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "TestHooks.h"
#include "d3d11/GlFeatures.h"

namespace d3dgl
{

#define D3DGL_DEFINE_GL_FUNCTION(Type, name, need) Type name = nullptr;
D3DGL_GL_FUNCTIONS(D3DGL_DEFINE_GL_FUNCTION)
#undef D3DGL_DEFINE_GL_FUNCTION

namespace
{
struct Function
{
  const char* name;
  GlNeed need;
};
#define D3DGL_GL_FUNCTION_ENTRY(Type, name, need) {#name, GlNeed::need},
constexpr Function functions[] = {D3DGL_GL_FUNCTIONS(D3DGL_GL_FUNCTION_ENTRY)};
#undef D3DGL_GL_FUNCTION_ENTRY

// OpenGL ES has some of the functions only as an extension's, under the extension's name.
constexpr std::pair<const char*, const char*> extensionNames[] = {{"glClipControl", "glClipControlEXT"}};

std::once_flag filling;
std::atomic<bool> filled{false};

bool needed(GlNeed need, const GlFeatures& features)
{
  switch (need)
  {
  case GlNeed::everywhere: return true;
  case GlNeed::desktop: return !features.es;
  case GlNeed::clipControl: return features.clipControl;
  case GlNeed::esTextureLevels: return features.es && features.textureLevelQueries;
  }
  return true;
}

GlEntryPoint lookUp(const GlLoader& loader, const char* name)
{
  // An injected fault (d3dgl::failCall with a function's name) takes it away from the loader.
  if (shouldFail(name))
    return nullptr;
  if (const GlEntryPoint found = loader.lookup(name))
    return found;
  for (const auto& [core, extension] : extensionNames)
    if (std::strcmp(name, core) == 0)
      return loader.lookup(extension);
  return nullptr;
}
} // namespace

bool loadGlFunctions(const GlLoader& loader, const GlFeatures& features, std::string& why)
{
  // Every device looks them all up, so that a context whose loader lacks one is refused even once
  // the pointers are filled. Those its kind of context does not need may be missing.
  std::array<GlEntryPoint, std::size(functions)> found{};
  for (std::size_t i = 0; i < found.size(); ++i)
  {
    found[i] = lookUp(loader, functions[i].name);
    if (!found[i] && needed(functions[i].need, features))
    {
      why = std::string(loader.name) + " gives no " + functions[i].name;
      return false;
    }
  }
  std::call_once(filling,
                 [&found]
                 {
                   std::size_t next = 0;
#define D3DGL_FILL_GL_FUNCTION(Type, name, need) name = reinterpret_cast<Type>(found[next++]);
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
