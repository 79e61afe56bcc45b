#include "d3d11/AttachedContext.h"

#include "d3d11/Egl.h"
#include "d3d11/EglContext.h"
#include "d3d11/Gl.h"
#include "d3d11/Glx.h"

namespace d3dgl
{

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
  // The version says which functions the context can give, so it is read first.
  return readGlFeatures(loader, glFeatures, why) && loadGlFunctions(loader, glFeatures, why);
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
