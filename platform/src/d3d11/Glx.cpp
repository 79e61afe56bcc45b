#include "d3d11/Glx.h"

#include <mutex>

#include <GL/glx.h>

#include "d3d11/RuntimeLibrary.h"

namespace standin::glx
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
void* library = nullptr; // held once the functions were taken from it
Functions functions;

template <class Pointer>
bool take(void* from, const char* soname, const char* name, Pointer& pointer, std::string& why)
{
  pointer = reinterpret_cast<Pointer>(runtimeSymbol(from, name));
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
  const char* soname = "libGLX.so.0";
  void* opened = openRuntimeLibrary(soname, Opening::alreadyLoaded, why);
  if (!opened)
  {
    soname = "libGL.so.1";
    opened = openRuntimeLibrary(soname, Opening::alreadyLoaded, why);
  }
  if (!opened)
  {
    why = "neither libGLX.so.0 nor libGL.so.1 is loaded in this process";
    return false;
  }
  const std::lock_guard<std::mutex> guard(lock);
  if (library)
  {
    closeRuntimeLibrary(opened);
    return true;
  }
  Functions found;
  if (!take(opened, soname, "glXGetCurrentContext", found.getCurrentContext, why) ||
      !take(opened, soname, "glXGetCurrentDisplay", found.getCurrentDisplay, why) ||
      !take(opened, soname, "glXGetCurrentDrawable", found.getCurrentDrawable, why) ||
      !take(opened, soname, "glXQueryDrawable", found.queryDrawable, why) ||
      !take(opened, soname, "glXGetProcAddressARB", found.getProcAddress, why))
  {
    closeRuntimeLibrary(opened);
    return false;
  }
  functions = found;
  library = opened;
  return true;
}

bool contextIsCurrent() { return functions.getCurrentContext() != nullptr; }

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

GlLoader loader() { return {"glXGetProcAddressARB", lookUpGl}; }

} // namespace standin::glx
