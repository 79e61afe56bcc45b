#include "d3d11/Glx.h"

#include <mutex>
#include <optional>

#include <GL/glx.h>

#include "d3d11/RuntimeLibrary.h"

namespace d3dgl::glx
{
namespace
{
// The functions' own types, from their declarations; only the pointers below are called.
struct Functions
{
  decltype(&::glXGetCurrentContext) getCurrentContext = nullptr;
  decltype(&::glXGetCurrentDisplay) getCurrentDisplay = nullptr;
  decltype(&::glXGetCurrentDrawable) getCurrentDrawable = nullptr;
  decltype(&::glXQueryDrawable) queryDrawable = nullptr;
  decltype(&::glXGetProcAddressARB) getProcAddress = nullptr;
};

std::mutex lock;
bool loaded = false; // the library is held and the functions taken from it
Functions functions;

template <class Pointer>
bool take(const RuntimeLibrary& from, const char* soname, const char* name, Pointer& pointer, std::string& why)
{
  pointer = reinterpret_cast<Pointer>(from.symbol(name));
  if (!pointer)
    why = std::string(soname) + " has no " + name;
  return pointer != nullptr;
}

GlEntryPoint lookUpGl(const char* function)
{
  return functions.getProcAddress(reinterpret_cast<const GLubyte*>(function));
}
} // namespace

bool load(std::string& why)
{
  // GLX lives in libGLX.so.0 beside libGL.so.1 (libglvnd), or in libGL.so.1 itself.
  std::optional<RuntimeLibrary> library;
  const char* soname = nullptr;
  for (const char* candidate : {"libGLX.so.0", "libGL.so.1"})
  {
    library.emplace(candidate, Opening::alreadyLoaded, why);
    if (*library)
    {
      soname = candidate;
      break;
    }
  }
  if (!soname)
  {
    why = "neither libGLX.so.0 nor libGL.so.1 is loaded in this process";
    return false;
  }
  const std::lock_guard<std::mutex> guard(lock);
  if (loaded)
    return true;
  Functions found;
  if (!take(*library, soname, "glXGetCurrentContext", found.getCurrentContext, why) ||
      !take(*library, soname, "glXGetCurrentDisplay", found.getCurrentDisplay, why) ||
      !take(*library, soname, "glXGetCurrentDrawable", found.getCurrentDrawable, why) ||
      !take(*library, soname, "glXQueryDrawable", found.queryDrawable, why) ||
      !take(*library, soname, "glXGetProcAddressARB", found.getProcAddress, why))
    return false;
  functions = found;
  library->keep();
  loaded = true;
  return true;
}

bool contextIsCurrent()
{
  return functions.getCurrentContext() != nullptr;
}

int currentDrawableHeight()
{
  Display* display = functions.getCurrentDisplay();
  const GLXDrawable drawable = functions.getCurrentDrawable();
  if (!display || !drawable)
    return 0;
  unsigned height = 0;
  functions.queryDrawable(display, drawable, GLX_HEIGHT, &height);
  return static_cast<int>(height);
}

GlLoader loader()
{
  return {"glXGetProcAddressARB", lookUpGl};
}

} // namespace d3dgl::glx
