#include "OrvaneVisuals.h"

#ifndef _WIN32
#include <d3dgl/attach.h>
#endif

// Kodi's OpenGL renderer (Linux) hands a visualization no Direct3D device, only its own GL context,
// current on the calling thread: the GL layer gives a device context drawing through that.
bool OrvaneVisuals::attachToKodisGlContext()
{
#ifdef _WIN32
  return false;
#else
  std::string why;
  context = d3dgl::attachToCurrentGlContext(why);
  if (!context)
  {
    kodi::Log(ADDON_LOG_ERROR, "Orvane-Visuals: cannot draw through Kodi's OpenGL context: %s", why.c_str());
    return false;
  }
  contextOwned = true;
  return true;
#endif
}
