// OpenGL for the Direct3D 11 layer: the core profile header's types and enumerants (OpenGL ES 3's
// are the same numbers), and every GL function the layer calls as a pointer of the same name,
// taken by name from the loader of the context the device draws through (eglGetProcAddress,
// glXGetProcAddressARB). So the layer links no GL library: it calls whichever GL the host's process
// has loaded, and a Kodi machine needs none beyond what Kodi's own renderer uses.
#pragma once

#include <string>

#include <GL/glcorearb.h>

namespace d3dgl
{

// Which contexts a function is needed on. The layer draws through what desktop OpenGL 4.5 and
// OpenGL ES 3.0 both have; the rest is called only where the context has it (d3d11/GlFeatures.h).
enum class GlNeed
{
  // The strictest need: `needed` answers true whatever the features say, so one null lookup makes
  // loadGlFunctions return false and the context is refused, desktop or ES alike. Give it only to
  // functions that both desktop OpenGL 4.5 and OpenGL ES 3.0 have. An entry marked so needs no
  // feature check at its calls once loading has succeeded. The enumerator's spelling matters too:
  // Gl.cpp pastes the list's third column after `GlNeed::`, so renaming one here means renaming it
  // throughout the list.
  everywhere,
  // Required when `features.es` is false. On an ES context a null lookup is accepted and loading
  // goes on, so success there does not prove that the pointer is set. A call therefore has to
  // stand behind a check of `features.es`, as attachmentHeight in DrawTarget.cpp does before
  // glGetTextureLevelParameteriv. A new function that ES 3.0 lacks belongs under this need, or
  // under a narrower one, since `everywhere` would turn away ES contexts whose loader returns null
  // for it.
  desktop,         // desktop OpenGL only
  // Follows `features.clipControl` alone, not the kind of context. ES has the function under
  // another name, which lookUp tries when the core name gives null: on an ES context with the
  // extension, glClipControl may be null, then glClipControlEXT is asked for and its address goes
  // into the glClipControl pointer, so callers use one name for both. Without the feature both
  // lookups may fail and loading still succeeds, so a call needs the feature check first.
  clipControl,     // desktop OpenGL, or OpenGL ES with EXT_clip_control
  // Needs both `features.es` and `features.textureLevelQueries`; a desktop context is never
  // refused for lacking it. In attachmentHeight it serves the ES branch, where the texture must
  // first be bound to its target, as this query goes through the target and not the texture's
  // name. With `textureLevelQueries` false that branch is skipped and the height stays 0, which
  // DrawTarget takes to mean that the draw has nowhere to land.
  esTextureLevels, // OpenGL ES 3.1 and later (desktop OpenGL reads a texture's size directly)
};

// One list gives the pointers' declarations, their definitions and the names looked up.
#define D3DGL_GL_FUNCTIONS(X)                                                                                          \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture, everywhere)                                                               \
  X(PFNGLATTACHSHADERPROC, glAttachShader, everywhere)                                                                 \
  X(PFNGLBINDBUFFERPROC, glBindBuffer, everywhere)                                                                     \
  X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase, everywhere)                                                             \
  X(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange, everywhere)                                                           \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer, everywhere)                                                           \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer, everywhere)                                                         \
  X(PFNGLBINDSAMPLERPROC, glBindSampler, everywhere)                                                                   \
  X(PFNGLBINDTEXTUREPROC, glBindTexture, everywhere)                                                                   \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray, everywhere)                                                           \
  X(PFNGLBLENDCOLORPROC, glBlendColor, everywhere)                                                                     \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate, everywhere)                                               \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate, everywhere)                                                       \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer, everywhere)                                                           \
  X(PFNGLBUFFERDATAPROC, glBufferData, everywhere)                                                                     \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData, everywhere)                                                               \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus, everywhere)                                             \
  X(PFNGLCLEARBUFFERFVPROC, glClearBufferfv, everywhere)                                                               \
  X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync, everywhere)                                                             \
  X(PFNGLCOLORMASKPROC, glColorMask, everywhere)                                                                       \
  X(PFNGLCOMPILESHADERPROC, glCompileShader, everywhere)                                                               \
  X(PFNGLCOPYBUFFERSUBDATAPROC, glCopyBufferSubData, everywhere)                                                       \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram, everywhere)                                                               \
  X(PFNGLCREATESHADERPROC, glCreateShader, everywhere)                                                                 \
  X(PFNGLCULLFACEPROC, glCullFace, everywhere)                                                                         \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers, everywhere)                                                               \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers, everywhere)                                                     \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram, everywhere)                                                               \
  X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers, everywhere)                                                             \
  X(PFNGLDELETESHADERPROC, glDeleteShader, everywhere)                                                                 \
  X(PFNGLDELETESYNCPROC, glDeleteSync, everywhere)                                                                     \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures, everywhere)                                                             \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays, everywhere)                                                     \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc, everywhere)                                                                       \
  X(PFNGLDEPTHMASKPROC, glDepthMask, everywhere)                                                                       \
  X(PFNGLDEPTHRANGEFPROC, glDepthRangef, everywhere)                                                                   \
  X(PFNGLDISABLEPROC, glDisable, everywhere)                                                                           \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray, everywhere)                                         \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays, everywhere)                                                                     \
  X(PFNGLDRAWBUFFERSPROC, glDrawBuffers, everywhere)                                                                   \
  X(PFNGLENABLEPROC, glEnable, everywhere)                                                                             \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray, everywhere)                                           \
  X(PFNGLFENCESYNCPROC, glFenceSync, everywhere)                                                                       \
  X(PFNGLFINISHPROC, glFinish, everywhere)                                                                             \
  X(PFNGLFLUSHPROC, glFlush, everywhere)                                                                               \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D, everywhere)                                                 \
  X(PFNGLFRONTFACEPROC, glFrontFace, everywhere)                                                                       \
  X(PFNGLGENBUFFERSPROC, glGenBuffers, everywhere)                                                                     \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers, everywhere)                                                           \
  X(PFNGLGENSAMPLERSPROC, glGenSamplers, everywhere)                                                                   \
  X(PFNGLGENTEXTURESPROC, glGenTextures, everywhere)                                                                   \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays, everywhere)                                                           \
  X(PFNGLGETFLOATVPROC, glGetFloatv, everywhere)                                                                       \
  X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, glGetFramebufferAttachmentParameteriv, everywhere)                   \
  X(PFNGLGETINTEGER64I_VPROC, glGetInteger64i_v, everywhere)                                                           \
  X(PFNGLGETINTEGER64VPROC, glGetInteger64v, everywhere)                                                               \
  X(PFNGLGETINTEGERI_VPROC, glGetIntegeri_v, everywhere)                                                               \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv, everywhere)                                                                   \
  X(PFNGLGETPROGRAMBINARYPROC, glGetProgramBinary, everywhere)                                                         \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv, everywhere)                                                                 \
  X(PFNGLGETRENDERBUFFERPARAMETERIVPROC, glGetRenderbufferParameteriv, everywhere)                                     \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv, everywhere)                                                                   \
  X(PFNGLGETSTRINGPROC, glGetString, everywhere)                                                                       \
  X(PFNGLGETSTRINGIPROC, glGetStringi, everywhere)                                                                     \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex, everywhere)                                                 \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation, everywhere)                                                     \
  X(PFNGLGETVERTEXATTRIBIVPROC, glGetVertexAttribiv, everywhere)                                                       \
  X(PFNGLISENABLEDPROC, glIsEnabled, everywhere)                                                                       \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram, everywhere)                                                                   \
  X(PFNGLPROGRAMBINARYPROC, glProgramBinary, everywhere)                                                               \
  X(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange, everywhere)                                                             \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei, everywhere)                                                                   \
  X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset, everywhere)                                                               \
  X(PFNGLREADPIXELSPROC, glReadPixels, everywhere)                                                                     \
  X(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf, everywhere)                                                       \
  X(PFNGLSAMPLERPARAMETERFVPROC, glSamplerParameterfv, everywhere)                                                     \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri, everywhere)                                                       \
  X(PFNGLSCISSORPROC, glScissor, everywhere)                                                                           \
  X(PFNGLSHADERSOURCEPROC, glShaderSource, everywhere)                                                                 \
  X(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate, everywhere)                                                   \
  X(PFNGLSTENCILMASKSEPARATEPROC, glStencilMaskSeparate, everywhere)                                                   \
  X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate, everywhere)                                                       \
  X(PFNGLTEXSTORAGE2DPROC, glTexStorage2D, everywhere)                                                                 \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D, everywhere)                                                               \
  X(PFNGLUNIFORM1IPROC, glUniform1i, everywhere)                                                                       \
  X(PFNGLUNIFORM2FPROC, glUniform2f, everywhere)                                                                       \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv, everywhere)                                                                     \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding, everywhere)                                                   \
  X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer, everywhere)                                                                   \
  X(PFNGLUSEPROGRAMPROC, glUseProgram, everywhere)                                                                     \
  X(PFNGLVERTEXATTRIBIPOINTERPROC, glVertexAttribIPointer, everywhere)                                                 \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer, everywhere)                                                   \
  X(PFNGLVIEWPORTPROC, glViewport, everywhere)                                                                         \
  X(PFNGLBINDPROGRAMPIPELINEPROC, glBindProgramPipeline, desktop)                                                      \
  X(PFNGLBLENDEQUATIONSEPARATEIPROC, glBlendEquationSeparatei, desktop)                                                \
  X(PFNGLBLENDFUNCSEPARATEIPROC, glBlendFuncSeparatei, desktop)                                                        \
  X(PFNGLCLAMPCOLORPROC, glClampColor, desktop)                                                                        \
  X(PFNGLCOLORMASKIPROC, glColorMaski, desktop)                                                                        \
  X(PFNGLDEPTHRANGEINDEXEDPROC, glDepthRangeIndexed, desktop)                                                          \
  X(PFNGLDISABLEIPROC, glDisablei, desktop)                                                                            \
  X(PFNGLENABLEIPROC, glEnablei, desktop)                                                                              \
  X(PFNGLGETTEXTURELEVELPARAMETERIVPROC, glGetTextureLevelParameteriv, desktop)                                        \
  X(PFNGLISENABLEDIPROC, glIsEnabledi, desktop)                                                                        \
  X(PFNGLPOLYGONMODEPROC, glPolygonMode, desktop)                                                                      \
  X(PFNGLPROVOKINGVERTEXPROC, glProvokingVertex, desktop)                                                              \
  X(PFNGLSCISSORINDEXEDVPROC, glScissorIndexedv, desktop)                                                              \
  X(PFNGLVIEWPORTINDEXEDFVPROC, glViewportIndexedfv, desktop)                                                          \
  X(PFNGLCLIPCONTROLPROC, glClipControl, clipControl)                                                                  \
  X(PFNGLGETTEXLEVELPARAMETERIVPROC, glGetTexLevelParameteriv, esTextureLevels)

// Turns an entry such as X(PFNGLFLUSHPROC, glFlush, everywhere) into `extern PFNGLFLUSHPROC
// glFlush;`. The `need` parameter goes unused but has to be there, because the list hands three
// arguments to whatever macro it is given. `extern` keeps this a declaration, so that many sources
// can include the header while Gl.cpp holds the single definition of each pointer. Being inside
// the namespace keeps the pointers apart from the functions of the same names that a GL library in
// the process exports.
#define D3DGL_DECLARE_GL_FUNCTION(Type, name, need) extern Type name;
// The pointers start out null and are set when loadGlFunctions first succeeds, so a GL call before
// that goes through a null pointer. Gl.cpp expands this same list for the definitions, the table
// of names and the filling, and the filling matches addresses to pointers by position alone: the
// third address found goes to the third entry, glBindBuffer. Sharing one list keeps these in step,
// so a new function takes one new entry here and no other edit in the loading code.
D3DGL_GL_FUNCTIONS(D3DGL_DECLARE_GL_FUNCTION)
#undef D3DGL_DECLARE_GL_FUNCTION

// What eglGetProcAddress and glXGetProcAddressARB hand out, and a lookup by name through one of them.
using GlEntryPoint = void (*)();
// Two plain pointers that own nothing, cheap to build and pass as a temporary, as
// EglContext::create does. The loader must belong to the API that made the context. It must also
// be usable before it is handed over: the one from eglLoader calls the eglGetProcAddress pointer,
// which is null until loadEgl succeeds. It is filled by position, `{"eglGetProcAddress",
// lookUpGl}`, so the order of the two members is part of its use.
struct GlLoader
{
  // Starts the failure text of loadGlFunctions, for example "eglGetProcAddress gives no glFlush",
  // and plays no part in the lookup itself. The characters are not copied into the struct, so they
  // must live as long as the loader is used; a string literal, as in eglLoader, does.
  const char* name; // "eglGetProcAddress", for messages
  // Null means that the name is not available. A result that is not null has a generic type and
  // must be cast to the function's real type before it is called, which the filling in Gl.cpp does
  // with the list's first column. An address alone does not prove that the current context
  // supports the function, since eglGetProcAddress may return one for a function the context
  // lacks; that is why optional calls are decided by GlFeatures and not by testing a pointer. A
  // plain function pointer carries no state, so a capturing lambda cannot serve here.
  GlEntryPoint (*lookup)(const char* function);
};

// A forward declaration is enough, as the struct is only passed by reference below; code that
// reads its fields includes d3d11/GlFeatures.h, as Gl.cpp does. The features have to be read
// before loadGlFunctions runs, because they decide which missing functions are tolerated.
// EglContext::create keeps that order: it makes the context current, calls readGlFeatures with the
// loader, and then passes the result on to loadGlFunctions.
struct GlFeatures;

// Looks up every function of the list through `loader`. False, with `why` naming the first one it
// does not give, when one that a context with `features` needs is missing; the pointers are then
// left as they were. The first such lookup in the process fills them, and they stay: a loader's
// entry points are not tied to one context (they dispatch to whichever is current), so one set
// serves every device.
bool loadGlFunctions(const GlLoader& loader, const GlFeatures& features, std::string& why);
// Whether a lookup has filled them.
bool glFunctionsLoaded();

} // namespace d3dgl
