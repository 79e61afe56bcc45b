#include "d3d11/EglContext.h"

#include <mutex>
#include <set>

#include "TestHooks.h"
#include "d3d11/Gl.h"
#include "d3d11/GlConventions.h"

namespace d3dgl
{
namespace
{
// The surfaceless display is shared by every device and stays initialized for the process:
// terminating it while another device's context lives would pull that context away.
EGLDisplay sharedDisplay()
{
  static std::once_flag once;
  static EGLDisplay display = EGL_NO_DISPLAY;
  std::call_once(once,
                 []
                 {
                   EGLDisplay candidate =
                     eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
                   if (candidate != EGL_NO_DISPLAY && eglInitialize(candidate, nullptr, nullptr))
                     display = candidate;
                 });
  return display;
}

// The headless contexts alive, so that a device attaching to the current context can tell a
// host's context from one of these.
std::mutex headlessLock;
std::set<EGLContext> headlessContexts;
} // namespace

bool EglContext::isHeadless(EGLContext context)
{
  const std::lock_guard<std::mutex> guard(headlessLock);
  return headlessContexts.count(context) != 0;
}

EglContext::~EglContext()
{
  if (context == EGL_NO_CONTEXT)
    return;
  {
    const std::lock_guard<std::mutex> guard(headlessLock);
    headlessContexts.erase(context);
  }
  if (eglGetCurrentContext() == context)
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, context);
}

bool EglContext::create()
{
  std::string why; // a headless device has no one to tell
  if (!loadEgl(Opening::load, why))
    return false;
  display = sharedDisplay();
  const bool es = headlessDevicesUseOpenGLES();
  if (display == EGL_NO_DISPLAY || !eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API))
    return false;
  const EGLint desktop[] = {
    EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
    EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  const EGLint embedded[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
  context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, es ? embedded : desktop);
  if (context == EGL_NO_CONTEXT)
    return false;
  {
    const std::lock_guard<std::mutex> guard(headlessLock);
    headlessContexts.insert(context);
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) ||
      !readGlFeatures(eglLoader(), glFeatures, why) || !loadGlFunctions(eglLoader(), glFeatures, why))
    return false;

  applyLayerConventions(glFeatures);
  return true;
}

void EglContext::makeCurrent() const
{
  if (eglGetCurrentContext() != context)
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

} // namespace d3dgl
