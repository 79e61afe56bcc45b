#include "d3d11/AttachedContext.h"

#include <cstdio>
#include <cstring>

#include <EGL/egl.h>
#include <GL/glx.h>

#include "d3d11/EglContext.h"

namespace standin
{
namespace
{
constexpr int neededMajor = 4;
constexpr int neededMinor = 5;

// Whether the current context's version string names desktop OpenGL 4.5 or later; `why` says
// what it is otherwise.
bool versionServes(std::string& why)
{
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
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
  const EGLContext eglContext = eglGetCurrentContext();
  egl = eglContext != EGL_NO_CONTEXT;
  if (egl && EglContext::isHeadless(eglContext))
  {
    why = "the current OpenGL context is a headless Direct3D device's own, not the host's";
    return false;
  }
  if (!egl && !glXGetCurrentContext())
  {
    why = "no OpenGL context is current on this thread";
    return false;
  }
  return versionServes(why);
}

int AttachedContext::defaultFramebufferHeight() const
{
  if (egl)
  {
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint height = 0;
    if (surface == EGL_NO_SURFACE || !eglQuerySurface(eglGetCurrentDisplay(), surface, EGL_HEIGHT, &height))
      return 0;
    return height;
  }
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!display || !drawable)
    return 0;
  unsigned height = 0;
  glXQueryDrawable(display, drawable, GLX_HEIGHT, &height);
  return static_cast<int>(height);
}

} // namespace standin
