#include "d3d11/EglContext.h"

#include <mutex>

#include <EGL/eglext.h>

#include "d3d11/Gl.h"

namespace standin
{
namespace
{
// The surfaceless display is shared by every device and stays initialized for the process:
// terminating it while another device's context lives would pull that context away.
EGLDisplay sharedDisplay()
{
  static std::once_flag once;
  static EGLDisplay display = EGL_NO_DISPLAY;
  std::call_once(once, [] {
    EGLDisplay candidate = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (candidate != EGL_NO_DISPLAY && eglInitialize(candidate, nullptr, nullptr))
      display = candidate;
  });
  return display;
}
} // namespace

EglContext::~EglContext()
{
  if (context == EGL_NO_CONTEXT)
    return;
  if (eglGetCurrentContext() == context)
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, context);
}

bool EglContext::create()
{
  display = sharedDisplay();
  if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API))
    return false;
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4,
                               EGL_CONTEXT_MINOR_VERSION, 5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT)
    return false;
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    return false;

  // Direct3D conventions with no flips anywhere: clip y = +1 is row 0 of a target, which is also
  // texture row 0 and the first row read back; clip depth runs from 0 to 1.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // Flat attributes come from the first vertex of a primitive in Direct3D.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  return true;
}

void EglContext::makeCurrent() const
{
  if (eglGetCurrentContext() != context)
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

} // namespace standin
