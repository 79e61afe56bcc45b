/*
 * Makes a second context that shares objects with the host's current one, through EGL here or by
 * handing the request to the GLX half. shareCurrentEglContext reads the host's display, context
 * and client API, and EglSharedContext::create then builds the context and, where the
 * configuration allows, a small pbuffer. The object owns both, and its destructor also clears up
 * after a create that failed.
 */
#include "d3d11/SharedContext.h"

#include "TestHooks.h"
#include "d3d11/Egl.h"

namespace d3dgl
{
namespace
{
// A side of 16 pixels: the pbuffer only gives draws a framebuffer of the host's format.
constexpr EGLint pbufferSide = 16;

class EglSharedContext final : public SharedContext
{
public:
  EglSharedContext(EGLDisplay display, EGLenum api) : display(display), api(api) {}

  ~EglSharedContext() override
  {
    if (surface != EGL_NO_SURFACE)
      eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT)
      eglDestroyContext(display, context);
  }

  bool create(EGLContext host, EGLSurface drawable, bool compatibility, std::string& why)
  {
    EGLConfig config = EGL_NO_CONFIG_KHR;
    // 0 stands for no configuration known; the context is then requested without one and gets no
    // pbuffer.
    EGLint id = 0;
    // The drawable's configuration is the one whose format draws must be compiled for; a context
    // made without one (EGL_KHR_no_config_context) reports none.
    if (drawable == EGL_NO_SURFACE || !eglQuerySurface(display, drawable, EGL_CONFIG_ID, &id))
      eglQueryContext(display, host, EGL_CONFIG_ID, &id);
    EGLint found = 0;
    // EGL ignores other criteria once an ID is given, so at most one configuration can match.
    const EGLint byId[] = {EGL_CONFIG_ID, id, EGL_NONE};
    if (id != 0 && (!eglChooseConfig(display, byId, &config, 1, &found) || found != 1))
      config = EGL_NO_CONFIG_KHR;

    const EGLint profile =
      compatibility ? EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT : EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT;
    // Laid out for desktop OpenGL 4.5; the ES branch below overwrites it in place.
    EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,       4,       EGL_CONTEXT_MINOR_VERSION, 5,
                           EGL_CONTEXT_OPENGL_PROFILE_MASK, profile, EGL_NONE};
    if (api == EGL_OPENGL_ES_API)
    {
      EGLint major = 3;
      eglQueryContext(display, host, EGL_CONTEXT_CLIENT_VERSION, &major);
      // Index 1 holds the major version and index 2 the key of the minor one, so ending the list
      // at 2 leaves just the major version, such as 3.
      attributes[1] = major;
      attributes[2] = EGL_NONE;
    }
    context = eglCreateContext(display, config, host, attributes);
    if (context == EGL_NO_CONTEXT)
    {
      why = "EGL makes no context sharing with the host's";
      return false;
    }
    EGLint surfaceTypes = 0;
    // The pbuffer is optional: without it create still succeeds, windowFormat answers false and
    // makeCurrent binds the context with no surface.
    if (config != EGL_NO_CONFIG_KHR && drawable != EGL_NO_SURFACE &&
        eglGetConfigAttrib(display, config, EGL_SURFACE_TYPE, &surfaceTypes) && (surfaceTypes & EGL_PBUFFER_BIT))
    {
      const EGLint size[] = {EGL_WIDTH, pbufferSide, EGL_HEIGHT, pbufferSide, EGL_NONE};
      surface = eglCreatePbufferSurface(display, config, size);
    }
    return true;
  }

  bool makeCurrent() override
  {
    // The client API is bound per thread, and this thread has not chosen one.
    return eglBindAPI(api) && eglMakeCurrent(display, surface, surface, context);
  }

  // The context itself lives on and can be made current again.
  void release() override { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

  bool windowFormat() const override { return surface != EGL_NO_SURFACE; }

private:
  const EGLDisplay display;
  const EGLenum api;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
};

std::unique_ptr<SharedContext> shareCurrentEglContext(bool compatibility, std::string& why)
{
  const EGLDisplay display = eglGetCurrentDisplay();
  const EGLContext host = eglGetCurrentContext();
  EGLint clientType = 0;
  if (host == EGL_NO_CONTEXT || !eglQueryContext(display, host, EGL_CONTEXT_CLIENT_TYPE, &clientType))
  {
    why = "no EGL context is current";
    return nullptr;
  }
  // eglCreateContext makes a context of the API bound on this thread, which is the host's to keep.
  const EGLenum hostsApi = eglQueryAPI();
  eglBindAPI(static_cast<EGLenum>(clientType));
  auto shared = std::make_unique<EglSharedContext>(display, static_cast<EGLenum>(clientType));
  const bool made = shared->create(host, eglGetCurrentSurface(EGL_DRAW), compatibility, why);
  // Put back whether or not create succeeded, so a failure leaves the host's binding as it was.
  eglBindAPI(hostsApi);
  return made ? std::move(shared) : nullptr;
}
} // namespace

std::unique_ptr<SharedContext> shareCurrentContext(bool egl, bool compatibility, std::string& why)
{
  // Tested before either platform is touched, so one injected fault covers both EGL and GLX.
  if (shouldFail("SharedContext"))
  {
    why = "injected fault";
    return nullptr;
  }
  return egl ? shareCurrentEglContext(compatibility, why) : glx::shareCurrentContext(compatibility, why);
}

} // namespace d3dgl
