// One headless OpenGL 4.5 core context on EGL's surfaceless platform, owned for a device's lifetime
// (an OpenGL ES 3 one when a test asks for it).
#pragma once

#include "d3d11/Egl.h"
#include "d3d11/GlFeatures.h"

namespace d3dgl
{

class EglContext
{
public:
  EglContext() = default;
  ~EglContext();
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  // Creates the context and makes it current on the calling thread; false when EGL (libEGL.so.1,
  // loaded here if the process has not), GL 4.5 or one of the layer's GL functions is missing.
  bool create();
  const GlFeatures& features() const { return glFeatures; }
  // Cheap when the context is already current on this thread.
  void makeCurrent() const;

  // Whether `context` is one of these: a device's own, never a host's.
  static bool isHeadless(EGLContext context);

private:
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GlFeatures glFeatures;
};

} // namespace d3dgl
