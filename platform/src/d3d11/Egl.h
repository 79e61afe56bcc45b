// EGL for the Direct3D 11 layer, from libEGL.so.1 opened at run time: the headless device's own
// context is made with it, and a host's EGL context is found and read through it. The functions
// are pointers of the same names, filled when the library is first opened.
#pragma once

#include <string>

// Types and enumerants only: the functions are the pointers below.
#define EGL_EGL_PROTOTYPES 0
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "d3d11/Gl.h"
#include "d3d11/RuntimeLibrary.h"

namespace d3dgl
{

#define D3DGL_EGL_FUNCTIONS(X)                                                                                         \
  X(PFNEGLBINDAPIPROC, eglBindAPI)                                                                                     \
  X(PFNEGLCHOOSECONFIGPROC, eglChooseConfig)                                                                           \
  X(PFNEGLCREATECONTEXTPROC, eglCreateContext)                                                                         \
  X(PFNEGLCREATEPBUFFERSURFACEPROC, eglCreatePbufferSurface)                                                           \
  X(PFNEGLDESTROYCONTEXTPROC, eglDestroyContext)                                                                       \
  X(PFNEGLDESTROYSURFACEPROC, eglDestroySurface)                                                                       \
  X(PFNEGLGETCONFIGATTRIBPROC, eglGetConfigAttrib)                                                                     \
  X(PFNEGLGETCURRENTCONTEXTPROC, eglGetCurrentContext)                                                                 \
  X(PFNEGLGETCURRENTDISPLAYPROC, eglGetCurrentDisplay)                                                                 \
  X(PFNEGLGETCURRENTSURFACEPROC, eglGetCurrentSurface)                                                                 \
  X(PFNEGLGETPLATFORMDISPLAYPROC, eglGetPlatformDisplay)                                                               \
  X(PFNEGLGETPROCADDRESSPROC, eglGetProcAddress)                                                                       \
  X(PFNEGLINITIALIZEPROC, eglInitialize)                                                                               \
  X(PFNEGLMAKECURRENTPROC, eglMakeCurrent)                                                                             \
  X(PFNEGLQUERYAPIPROC, eglQueryAPI)                                                                                   \
  X(PFNEGLQUERYCONTEXTPROC, eglQueryContext)                                                                           \
  X(PFNEGLQUERYSURFACEPROC, eglQuerySurface)

#define D3DGL_DECLARE_EGL_FUNCTION(Type, name) extern Type name;
D3DGL_EGL_FUNCTIONS(D3DGL_DECLARE_EGL_FUNCTION)
#undef D3DGL_DECLARE_EGL_FUNCTION

// Opens libEGL.so.1 and takes the functions above from it; once it has succeeded they stay for the
// process. False, with `why` saying what is missing, when the library cannot be opened (or, with
// Opening::alreadyLoaded, is not loaded) or lacks one of them.
bool loadEgl(Opening opening, std::string& why);

// GL functions through eglGetProcAddress; only once loadEgl has succeeded.
GlLoader eglLoader();

} // namespace d3dgl
