// OpenGL for the Direct3D 11 layer: the core profile header's types and enumerants, and every GL
// function the layer calls as a pointer of the same name, taken by name from the loader of the
// context the device draws through (eglGetProcAddress, glXGetProcAddressARB). So the layer links
// no GL library: it calls whichever GL the host's process has loaded, and a Kodi machine needs
// none beyond what Kodi's own renderer uses.
#pragma once

#include <string>

#include <GL/glcorearb.h>

namespace d3dgl
{

// One list gives the pointers' declarations, their definitions and the names looked up.
#define D3DGL_GL_FUNCTIONS(X)                                                                                          \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                                           \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                                                             \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                                                 \
  X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                                                                         \
  X(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange)                                                                       \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                                       \
  X(PFNGLBINDPROGRAMPIPELINEPROC, glBindProgramPipeline)                                                               \
  X(PFNGLBINDSAMPLERPROC, glBindSampler)                                                                               \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                                               \
  X(PFNGLBINDTEXTUREUNITPROC, glBindTextureUnit)                                                                       \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                                       \
  X(PFNGLBLENDCOLORPROC, glBlendColor)                                                                                 \
  X(PFNGLBLENDEQUATIONSEPARATEIPROC, glBlendEquationSeparatei)                                                         \
  X(PFNGLBLENDFUNCSEPARATEIPROC, glBlendFuncSeparatei)                                                                 \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                                                         \
  X(PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC, glCheckNamedFramebufferStatus)                                               \
  X(PFNGLCLAMPCOLORPROC, glClampColor)                                                                                 \
  X(PFNGLCLEARNAMEDFRAMEBUFFERFVPROC, glClearNamedFramebufferfv)                                                       \
  X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync)                                                                         \
  X(PFNGLCLIPCONTROLPROC, glClipControl)                                                                               \
  X(PFNGLCOLORMASKIPROC, glColorMaski)                                                                                 \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                                           \
  X(PFNGLCOPYIMAGESUBDATAPROC, glCopyImageSubData)                                                                     \
  X(PFNGLCOPYNAMEDBUFFERSUBDATAPROC, glCopyNamedBufferSubData)                                                         \
  X(PFNGLCREATEBUFFERSPROC, glCreateBuffers)                                                                           \
  X(PFNGLCREATEFRAMEBUFFERSPROC, glCreateFramebuffers)                                                                 \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                                           \
  X(PFNGLCREATESAMPLERSPROC, glCreateSamplers)                                                                         \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                                                             \
  X(PFNGLCREATETEXTURESPROC, glCreateTextures)                                                                         \
  X(PFNGLCREATEVERTEXARRAYSPROC, glCreateVertexArrays)                                                                 \
  X(PFNGLCULLFACEPROC, glCullFace)                                                                                     \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                                                           \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                                                 \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                                           \
  X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                                                                         \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                                                             \
  X(PFNGLDELETESYNCPROC, glDeleteSync)                                                                                 \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                                                         \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                                                 \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                                                   \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                                                                   \
  X(PFNGLDEPTHRANGEINDEXEDPROC, glDepthRangeIndexed)                                                                   \
  X(PFNGLDISABLEPROC, glDisable)                                                                                       \
  X(PFNGLDISABLEIPROC, glDisablei)                                                                                     \
  X(PFNGLDISABLEVERTEXARRAYATTRIBPROC, glDisableVertexArrayAttrib)                                                     \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                                                 \
  X(PFNGLENABLEPROC, glEnable)                                                                                         \
  X(PFNGLENABLEIPROC, glEnablei)                                                                                       \
  X(PFNGLENABLEVERTEXARRAYATTRIBPROC, glEnableVertexArrayAttrib)                                                       \
  X(PFNGLFENCESYNCPROC, glFenceSync)                                                                                   \
  X(PFNGLFINISHPROC, glFinish)                                                                                         \
  X(PFNGLFLUSHPROC, glFlush)                                                                                           \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                                                                   \
  X(PFNGLGETDOUBLEI_VPROC, glGetDoublei_v)                                                                             \
  X(PFNGLGETFLOATI_VPROC, glGetFloati_v)                                                                               \
  X(PFNGLGETFLOATVPROC, glGetFloatv)                                                                                   \
  X(PFNGLGETINTEGER64I_VPROC, glGetInteger64i_v)                                                                       \
  X(PFNGLGETINTEGER64VPROC, glGetInteger64v)                                                                           \
  X(PFNGLGETINTEGERI_VPROC, glGetIntegeri_v)                                                                           \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                                                               \
  X(PFNGLGETNAMEDBUFFERSUBDATAPROC, glGetNamedBufferSubData)                                                           \
  X(PFNGLGETNAMEDFRAMEBUFFERATTACHMENTPARAMETERIVPROC, glGetNamedFramebufferAttachmentParameteriv)                     \
  X(PFNGLGETNAMEDRENDERBUFFERPARAMETERIVPROC, glGetNamedRenderbufferParameteriv)                                       \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                                             \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                                               \
  X(PFNGLGETSTRINGPROC, glGetString)                                                                                   \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex)                                                             \
  X(PFNGLGETTEXTUREIMAGEPROC, glGetTextureImage)                                                                       \
  X(PFNGLGETTEXTURELEVELPARAMETERIVPROC, glGetTextureLevelParameteriv)                                                 \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                                                 \
  X(PFNGLISENABLEDPROC, glIsEnabled)                                                                                   \
  X(PFNGLISENABLEDIPROC, glIsEnabledi)                                                                                 \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                                               \
  X(PFNGLMAPNAMEDBUFFERRANGEPROC, glMapNamedBufferRange)                                                               \
  X(PFNGLNAMEDBUFFERDATAPROC, glNamedBufferData)                                                                       \
  X(PFNGLNAMEDBUFFERSTORAGEPROC, glNamedBufferStorage)                                                                 \
  X(PFNGLNAMEDBUFFERSUBDATAPROC, glNamedBufferSubData)                                                                 \
  X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERPROC, glNamedFramebufferDrawBuffer)                                                 \
  X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, glNamedFramebufferTexture)                                                       \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                                                               \
  X(PFNGLPOLYGONMODEPROC, glPolygonMode)                                                                               \
  X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                                                           \
  X(PFNGLPROGRAMUNIFORM2FPROC, glProgramUniform2f)                                                                     \
  X(PFNGLPROVOKINGVERTEXPROC, glProvokingVertex)                                                                       \
  X(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf)                                                                   \
  X(PFNGLSAMPLERPARAMETERFVPROC, glSamplerParameterfv)                                                                 \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                                                                   \
  X(PFNGLSCISSORINDEXEDVPROC, glScissorIndexedv)                                                                       \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                                             \
  X(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate)                                                               \
  X(PFNGLSTENCILMASKSEPARATEPROC, glStencilMaskSeparate)                                                               \
  X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate)                                                                   \
  X(PFNGLTEXTUREPARAMETERIPROC, glTextureParameteri)                                                                   \
  X(PFNGLTEXTURESTORAGE2DPROC, glTextureStorage2D)                                                                     \
  X(PFNGLTEXTURESUBIMAGE2DPROC, glTextureSubImage2D)                                                                   \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                                                                   \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                                                                   \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding)                                                               \
  X(PFNGLUNMAPNAMEDBUFFERPROC, glUnmapNamedBuffer)                                                                     \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                                                 \
  X(PFNGLVERTEXARRAYATTRIBBINDINGPROC, glVertexArrayAttribBinding)                                                     \
  X(PFNGLVERTEXARRAYATTRIBFORMATPROC, glVertexArrayAttribFormat)                                                       \
  X(PFNGLVERTEXARRAYATTRIBIFORMATPROC, glVertexArrayAttribIFormat)                                                     \
  X(PFNGLVERTEXARRAYBINDINGDIVISORPROC, glVertexArrayBindingDivisor)                                                   \
  X(PFNGLVERTEXARRAYVERTEXBUFFERPROC, glVertexArrayVertexBuffer)                                                       \
  X(PFNGLVIEWPORTINDEXEDFPROC, glViewportIndexedf)                                                                     \
  X(PFNGLVIEWPORTINDEXEDFVPROC, glViewportIndexedfv)

#define D3DGL_DECLARE_GL_FUNCTION(Type, name) extern Type name;
D3DGL_GL_FUNCTIONS(D3DGL_DECLARE_GL_FUNCTION)
#undef D3DGL_DECLARE_GL_FUNCTION

// What eglGetProcAddress and glXGetProcAddressARB hand out, and a lookup by name through one of them.
using GlEntryPoint = void (*)();
struct GlLoader
{
  const char* name; // "eglGetProcAddress", for messages
  GlEntryPoint (*lookup)(const char* function);
};

// Looks up every function of the list through `loader`. False, with `why` naming the first one it
// does not give, when any is missing; the pointers are then left as they were. The first complete
// lookup in the process fills them, and they stay: a loader's entry points are not tied to one
// context (they dispatch to whichever is current), so one set serves every device.
bool loadGlFunctions(const GlLoader& loader, std::string& why);
// Whether a lookup has filled them.
bool glFunctionsLoaded();

} // namespace d3dgl

namespace d3dgl::compatibility
{
// Capabilities and targets of a compatibility profile that still act on programmable draws; the
// core profile header does not name them.
constexpr GLenum alphaTest = 0x0BC0;
constexpr GLenum polygonStipple = 0x0B42;
constexpr GLenum clampFragmentColor = 0x891B;
} // namespace d3dgl::compatibility
