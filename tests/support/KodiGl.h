// Kodi's side of drawing on Linux: an OpenGL or OpenGL ES context of its own, current on the test
// thread, and the framebuffer it draws into, whose row 0 is at the bottom as a window's: a
// framebuffer object, or the default framebuffer of a pbuffer surface. Made with EGL on Mesa's
// surfaceless platform.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

namespace kodigl
{

enum class Profile
{
  core,          // 4.5 core, as Kodi's EGL interface has it
  compatibility, // 4.5 compatibility, as Kodi's default GLX interface has it
  es,            // OpenGL ES 3 (ES 2 with a major version of 2), as Kodi's GLES renderer has it
};

enum class Framebuffer
{
  object,       // a framebuffer object with an RGBA8 texture
  renderbuffer, // a framebuffer object with an RGBA8 renderbuffer
  pbuffer,      // the default framebuffer of a pbuffer surface
  none,         // no surface and no object: the missing default framebuffer of a surfaceless context
};

class Context
{
public:
  // Creates the context and makes it current on the calling thread, with its framebuffer bound.
  // OpenGL ES takes the major version only, 3 at most (Mesa then gives the highest it has).
  // Throws std::runtime_error when EGL cannot make it.
  Context(Profile profile, Framebuffer framebuffer = Framebuffer::object, int width = 64, int height = 48,
          int major = 4, int minor = 5)
    : width(width), height(height)
  {
    display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
      throw std::runtime_error("no surfaceless EGL display");
    const bool es = profile == Profile::es;
    eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API);

    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (framebuffer == Framebuffer::pbuffer)
    {
      const EGLint wanted[] = {EGL_SURFACE_TYPE,
                               EGL_PBUFFER_BIT,
                               EGL_RENDERABLE_TYPE,
                               es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT,
                               EGL_RED_SIZE,
                               8,
                               EGL_GREEN_SIZE,
                               8,
                               EGL_BLUE_SIZE,
                               8,
                               EGL_ALPHA_SIZE,
                               8,
                               EGL_NONE};
      EGLint found = 0;
      if (!eglChooseConfig(display, wanted, &config, 1, &found) || found != 1)
        throw std::runtime_error("no pbuffer configuration");
      const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
      surface = eglCreatePbufferSurface(display, config, size);
      if (surface == EGL_NO_SURFACE)
        throw std::runtime_error("no pbuffer surface");
    }

    const EGLint profileBit =
      profile == Profile::core ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT;
    const EGLint desktop[] = {EGL_CONTEXT_MAJOR_VERSION,
                              major,
                              EGL_CONTEXT_MINOR_VERSION,
                              minor,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              profileBit,
                              EGL_NONE};
    const EGLint embedded[] = {EGL_CONTEXT_MAJOR_VERSION, std::min(major, 3), EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, es ? embedded : desktop);
    if (context == EGL_NO_CONTEXT)
    {
      destroy();
      throw std::runtime_error("no OpenGL context of the asked profile");
    }
    makeCurrent();

    // A window shows, and Kodi reads back, the buffer it draws into.
    if (framebuffer == Framebuffer::pbuffer)
      glReadBuffer(GL_BACK);
    // Without direct state access, which OpenGL ES lacks.
    if (framebuffer == Framebuffer::object || framebuffer == Framebuffer::renderbuffer)
    {
      glGenFramebuffers(1, &object);
      glBindFramebuffer(GL_FRAMEBUFFER, object);
    }
    if (framebuffer == Framebuffer::object)
    {
      glGenTextures(1, &colour);
      glBindTexture(GL_TEXTURE_2D, colour);
      glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (framebuffer == Framebuffer::renderbuffer)
    {
      glGenRenderbuffers(1, &renderbufferColour);
      glBindRenderbuffer(GL_RENDERBUFFER, renderbufferColour);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbufferColour);
      glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    bind();
  }

  ~Context() { destroy(); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  void makeCurrent() { eglMakeCurrent(display, surface, surface, context); }
  // Leaves the thread with no current context.
  void release() { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

  // Binds its framebuffer for drawing and reading with a viewport over all of it.
  void bind()
  {
    glBindFramebuffer(GL_FRAMEBUFFER, object);
    glViewport(0, 0, width, height);
  }

  // Clears the framebuffer; Kodi's clear colour is left at the one given.
  void clear(float r, float g, float b, float a)
  {
    bind();
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // The framebuffer's pixels as RGBA, top row first, with Kodi's state as it was.
  std::vector<std::uint8_t> rows()
  {
    GLint pack = 0;
    GLint read = 0;
    GLint alignment = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, object);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bottomUp(rowBytes * height);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    std::vector<std::uint8_t> topDown(bottomUp.size());
    for (int row = 0; row < height; ++row)
      std::copy_n(&bottomUp[(height - 1 - row) * rowBytes], rowBytes, &topDown[row * rowBytes]);
    return topDown;
  }

  const int width;
  const int height;
  GLuint object = 0; // the framebuffer object, 0 for the default framebuffer

private:
  void destroy()
  {
    if (context != EGL_NO_CONTEXT)
    {
      makeCurrent();
      glDeleteFramebuffers(1, &object);
      glDeleteTextures(1, &colour);
      glDeleteRenderbuffers(1, &renderbufferColour);
      release();
      eglDestroyContext(display, context);
      context = EGL_NO_CONTEXT;
    }
    if (surface != EGL_NO_SURFACE)
      eglDestroySurface(display, surface);
    surface = EGL_NO_SURFACE;
    // The layer's headless contexts expect desktop OpenGL bound on this thread.
    eglBindAPI(EGL_OPENGL_API);
  }

  EGLDisplay display = EGL_NO_DISPLAY;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;
  GLuint colour = 0;
  GLuint renderbufferColour = 0;
};

// Leaves the calling thread with no current context, whoever made it current.
inline void releaseCurrent()
{
  const EGLDisplay display = eglGetCurrentDisplay();
  if (display != EGL_NO_DISPLAY)
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// The first GL error pending on the current context, and clears all of them: GL_NO_ERROR when none.
inline GLenum takeError()
{
  const GLenum first = glGetError();
  for (GLenum more = first; more != GL_NO_ERROR;)
    more = glGetError();
  return first;
}

} // namespace kodigl
