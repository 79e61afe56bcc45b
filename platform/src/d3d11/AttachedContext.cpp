#include "d3d11/AttachedContext.h"

#include <cstdio>
#include <cstring>

#include "d3d11/Egl.h"
#include "d3d11/EglContext.h"
#include "d3d11/Gl.h"
#include "d3d11/Glx.h"

namespace d3dgl
{
namespace
{
constexpr int neededMajor = 4;
constexpr int neededMinor = 5;

// Whether the current context's version string names desktop OpenGL 4.5 or later; `why` says
// what it is otherwise. Asked before anything else is looked up, as the version says which
// functions the context can give.
bool versionServes(const GlLoader& loader, std::string& why)
{
  const auto getString = reinterpret_cast<PFNGLGETSTRINGPROC>(loader.lookup("glGetString"));
  if (!getString)
  {
    why = std::string(loader.name) + " gives no glGetString";
    return false;
  }
  const auto* version = reinterpret_cast<const char*>(getString(GL_VERSION));
  if (!version)
  {
    why = "the current OpenGL context reports no version";
    return false;
  }
  if (std::strncmp(version, "OpenGL ES", 9) == 0)
  {
    why = std::string("the current context is ") + version + ", not desktop OpenGL 4.5";
    return false;
  }
  int major = 0;
  int minor = 0;
  if (std::sscanf(version, "%d.%d", &major, &minor) != 2 || major < neededMajor ||
      (major == neededMajor && minor < neededMinor))
  {
    why = std::string("the current OpenGL context is version ") + version + ", 4.5 is needed";
    return false;
  }
  return true;
}
} // namespace

bool AttachedContext::attach(std::string& why)
{
  // A context can be current only through a library the process has loaded, so nothing is loaded
  // here: the EGL or GLX library is only taken from the host.
  std::string eglWhy;
  const bool eglLoaded = loadEgl(Opening::alreadyLoaded, eglWhy);
  const EGLContext eglContext = eglLoaded ? eglGetCurrentContext() : EGL_NO_CONTEXT;
  egl = eglContext != EGL_NO_CONTEXT;
  if (egl && EglContext::isHeadless(eglContext))
  {
    why = "the current OpenGL context is a headless Direct3D device's own, not the host's";
    return false;
  }
  if (!egl)
  {
    std::string glxWhy;
    const bool glxLoaded = glx::load(glxWhy);
    if (!eglLoaded && !glxLoaded)
    {
      why = "cannot find the current OpenGL context: " + eglWhy + "; " + glxWhy;
      return false;
    }
    if (!glxLoaded || !glx::contextIsCurrent())
    {
      why = "no OpenGL context is current on this thread";
      return false;
    }
  }
  const GlLoader loader = egl ? eglLoader() : glx::loader();
  return versionServes(loader, why) && loadGlFunctions(loader, why);
}

int AttachedContext::defaultFramebufferHeight() const
{
  if (!egl)
    return glx::currentDrawableHeight();
  const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
  EGLint height = 0;
  if (surface == EGL_NO_SURFACE || !eglQuerySurface(eglGetCurrentDisplay(), surface, EGL_HEIGHT, &height))
    return 0;
  return height;
}

} // namespace d3dgl
