// A GL context of the layer's own that shares objects (shaders, programs, textures, buffers,
// samplers) with the host's, for work done on a thread of the layer's: a program linked there is
// the host's to draw with. Made on the host's thread while the host's context is current there,
// then used on one other thread only.
#pragma once

#include <memory>
#include <string>

namespace d3dgl
{

class SharedContext
{
public:
  virtual ~SharedContext() = default;

  // Makes it current on the calling thread; false when that fails.
  virtual bool makeCurrent() = 0;
  // Leaves the calling thread with no current context.
  virtual void release() = 0;
  // Whether its default framebuffer has the format of the drawable the host drew into when it was
  // made (a pbuffer of that drawable's configuration), so that a draw into it is compiled for the
  // host's window as the host's own draws there are. Without one a draw needs a framebuffer object.
  virtual bool windowFormat() const = 0;
};

// A context sharing with the one current on this thread, on EGL or (`egl` false) GLX, of the host's
// profile (desktop OpenGL's compatibility profile when `compatibility`): the driver compiles a
// draw's code for state the profiles set apart, such as the clamping of vertex colours, so a draw
// there is compiled as the host's are. Null, with `why` saying what is missing, when none can be
// made. The host's current context, drawable and bound client API are as they were afterwards.
std::unique_ptr<SharedContext> shareCurrentContext(bool egl, bool compatibility, std::string& why);

namespace glx
{
// The GLX half of shareCurrentContext, where GLX's own header can be included.
std::unique_ptr<SharedContext> shareCurrentContext(bool compatibility, std::string& why);
} // namespace glx

} // namespace d3dgl
