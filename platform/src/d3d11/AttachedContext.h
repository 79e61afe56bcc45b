// The host's OpenGL context that an attached device draws through: the one current on the thread
// that attached it, on EGL or GLX. The device never creates a context, makes one current or
// switches away from it: it is called with this context current, as Kodi calls its add-ons.
#pragma once

#include <string>

#include "d3d11/GlFeatures.h"

namespace d3dgl
{

class AttachedContext
{
public:
  // Takes the context current on the calling thread, and the layer's GL functions from its loader.
  // False, with the reason in `why`, when there is none or it cannot serve: OpenGL ES below 3.0,
  // desktop OpenGL below 4.5, a headless device's own, or a loader that lacks one of the functions.
  bool attach(std::string& why);
  const GlFeatures& features() const { return glFeatures; }
  // Rows of the current drawable's default framebuffer (the host's window); 0 when there is none.
  int defaultFramebufferHeight() const;
  // Whether the host's context is an EGL one; otherwise it is a GLX one.
  bool usesEgl() const { return egl; }

private:
  bool egl = false; // otherwise GLX
  GlFeatures glFeatures;
};

} // namespace d3dgl
