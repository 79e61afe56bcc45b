// GLX for a device attached to a host's GLX context, from the GLX library the host's process has
// loaded (libGLX.so.0, or libGL.so.1 where GLX is not apart), opened at run time. Kept out of the
// headers the GL code includes: GLX's header brings the legacy GL header, which the core profile
// header cannot stand beside.
#pragma once

#include <string>

#include "d3d11/Gl.h"

namespace d3dgl::glx
{

// Takes the GLX functions from the library the process has loaded; once it has succeeded they
// stay for the process. False, with `why` saying what is missing, when the process has none or it
// lacks one of them.
bool load(std::string& why);

// Only once load() has succeeded:
bool contextIsCurrent();
// Rows of the current drawable; 0 when there is none.
int currentDrawableHeight();
// GL functions through glXGetProcAddressARB.
GlLoader loader();

} // namespace d3dgl::glx
