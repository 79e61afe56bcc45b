/*
 * Takes GLX and Xlib entry points from libraries the process already has loaded, and uses them to
 * look at the current context and to make a second context that shares with it. load() fills the
 * first table of pointers, which the queries, the GL loader and the sharing code call through, so
 * it has to succeed before them. shareCurrentContext() fills a second table on first use, then
 * builds its context from the current display, context and drawable. Each table is filled as a
 * local copy and stored under its mutex only when complete, so a failed attempt leaves nothing
 * half set and can be repeated.
 */
#include "d3d11/Glx.h"

#include <mutex>
#include <optional>

#include <GL/glx.h>

#include "d3d11/RuntimeLibrary.h"
#include "d3d11/SharedContext.h"

namespace d3dgl::glx
{
namespace
{
// The functions' own types, from their declarations; only the pointers below are called.
struct Functions
{
  decltype(&::glXGetCurrentContext) getCurrentContext = nullptr;
  decltype(&::glXGetCurrentDisplay) getCurrentDisplay = nullptr;
  decltype(&::glXGetCurrentDrawable) getCurrentDrawable = nullptr;
  decltype(&::glXQueryDrawable) queryDrawable = nullptr;
  decltype(&::glXGetProcAddressARB) getProcAddress = nullptr;
};

std::mutex lock;
bool loaded = false; // the library is held and the functions taken from it
Functions functions;

// Overwrites the pointer even when the symbol is missing, so callers pass fields of a local table;
// why is touched only on failure.
template <class Pointer>
bool take(const RuntimeLibrary& from, const char* soname, const char* name, Pointer& pointer, std::string& why)
{
  pointer = reinterpret_cast<Pointer>(from.symbol(name));
  if (!pointer)
    why = std::string(soname) + " has no " + name;
  return pointer != nullptr;
}

GlEntryPoint lookUpGl(const char* function)
{
  return functions.getProcAddress(reinterpret_cast<const GLubyte*>(function));
}
} // namespace

bool load(std::string& why)
{
  // GLX lives in libGLX.so.0 beside libGL.so.1 (libglvnd), or in libGL.so.1 itself.
  std::optional<RuntimeLibrary> library;
  const char* soname = nullptr;
  // The first candidate that opens wins, and its name is the one take() puts in its messages.
  for (const char* candidate : {"libGLX.so.0", "libGL.so.1"})
  {
    library.emplace(candidate, Opening::alreadyLoaded, why);
    if (*library)
    {
      soname = candidate;
      break;
    }
  }
  if (!soname)
  {
    why = "neither libGLX.so.0 nor libGL.so.1 is loaded in this process";
    return false;
  }
  // A repeated call has opened the library again by now, but returns below without keeping that
  // handle; the first success holds the library.
  const std::lock_guard<std::mutex> guard(lock);
  if (loaded)
    return true;
  Functions found;
  if (!take(*library, soname, "glXGetCurrentContext", found.getCurrentContext, why) ||
      !take(*library, soname, "glXGetCurrentDisplay", found.getCurrentDisplay, why) ||
      !take(*library, soname, "glXGetCurrentDrawable", found.getCurrentDrawable, why) ||
      !take(*library, soname, "glXQueryDrawable", found.queryDrawable, why) ||
      !take(*library, soname, "glXGetProcAddressARB", found.getProcAddress, why))
    return false;
  functions = found;
  // The handle is a local, and the stored pointers must stay valid after it is gone.
  library->keep();
  loaded = true;
  return true;
}

bool contextIsCurrent()
{
  return functions.getCurrentContext() != nullptr;
}

int currentDrawableHeight()
{
  Display* display = functions.getCurrentDisplay();
  const GLXDrawable drawable = functions.getCurrentDrawable();
  // A context can be current without a drawable, and glXQueryDrawable on None would raise an X
  // error.
  if (!display || !drawable)
    return 0;
  unsigned height = 0;
  functions.queryDrawable(display, drawable, GLX_HEIGHT, &height);
  return static_cast<int>(height);
}

GlLoader loader()
{
  return {"glXGetProcAddressARB", lookUpGl};
}

namespace
{
// What a context sharing with the host's takes, from the host's GLX library and from its X
// library (a GLX host has loaded both).
struct SharingFunctions
{
  decltype(&::glXQueryContext) queryContext = nullptr;
  decltype(&::glXIsDirect) isDirect = nullptr;
  decltype(&::glXChooseFBConfig) chooseFBConfig = nullptr;
  decltype(&::glXCreatePbuffer) createPbuffer = nullptr;
  decltype(&::glXDestroyPbuffer) destroyPbuffer = nullptr;
  decltype(&::glXMakeContextCurrent) makeContextCurrent = nullptr;
  decltype(&::glXDestroyContext) destroyContext = nullptr;
  PFNGLXCREATECONTEXTATTRIBSARBPROC createContextAttribs = nullptr;
  decltype(&::XFree) free = nullptr;
  decltype(&::XSetErrorHandler) setErrorHandler = nullptr;
  decltype(&::XSync) sync = nullptr;
};

std::mutex sharingLock;
// Empty until loadSharing() succeeds. GlxSharedContext dereferences it unchecked, destructor
// included, which holds because shareCurrentContext() makes one only after that.
std::optional<SharingFunctions> sharing;

bool loadSharing(std::string& why)
{
  const std::lock_guard<std::mutex> guard(sharingLock);
  if (sharing)
    return true;
  std::optional<RuntimeLibrary> glxLibrary;
  const char* glxSoname = nullptr;
  for (const char* candidate : {"libGLX.so.0", "libGL.so.1"})
  {
    glxLibrary.emplace(candidate, Opening::alreadyLoaded, why);
    if (*glxLibrary)
    {
      glxSoname = candidate;
      break;
    }
  }
  const char* x11Soname = "libX11.so.6";
  RuntimeLibrary x11(x11Soname, Opening::alreadyLoaded, why);
  if (!glxSoname || !x11)
    return false;
  SharingFunctions found;
  if (!take(*glxLibrary, glxSoname, "glXQueryContext", found.queryContext, why) ||
      !take(*glxLibrary, glxSoname, "glXIsDirect", found.isDirect, why) ||
      !take(*glxLibrary, glxSoname, "glXChooseFBConfig", found.chooseFBConfig, why) ||
      !take(*glxLibrary, glxSoname, "glXCreatePbuffer", found.createPbuffer, why) ||
      !take(*glxLibrary, glxSoname, "glXDestroyPbuffer", found.destroyPbuffer, why) ||
      !take(*glxLibrary, glxSoname, "glXMakeContextCurrent", found.makeContextCurrent, why) ||
      !take(*glxLibrary, glxSoname, "glXDestroyContext", found.destroyContext, why) ||
      !take(x11, x11Soname, "XFree", found.free, why) ||
      !take(x11, x11Soname, "XSetErrorHandler", found.setErrorHandler, why) ||
      !take(x11, x11Soname, "XSync", found.sync, why))
    return false;
  // An extension function need not be an exported symbol, so it is asked for through the table
  // load() filled; before load() has succeeded that pointer is null.
  found.createContextAttribs = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
    functions.getProcAddress(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
  if (!found.createContextAttribs)
  {
    why = std::string(glxSoname) + " gives no glXCreateContextAttribsARB";
    return false;
  }
  glxLibrary->keep();
  x11.keep();
  sharing = found;
  return true;
}

// X reports a failed request through an error handler, whose default ends the process: while the
// context and its pbuffer are made, failures are counted here instead.
int failedRequests = 0;
// Returning lets Xlib carry on after the error; it ignores the value.
int countFailure(Display*, XErrorEvent*)
{
  ++failedRequests;
  return 0;
}

constexpr int pbufferSide = 16;

class GlxSharedContext final : public SharedContext
{
public:
  explicit GlxSharedContext(Display* display) : display(display) {}

  // Also cleans up after a create() that failed part way, where either handle may still be null.
  // The display is the host's and stays open.
  ~GlxSharedContext() override
  {
    if (pbuffer)
      sharing->destroyPbuffer(display, pbuffer);
    if (context)
      sharing->destroyContext(display, context);
  }

  // On the host's thread, with its context current.
  bool create(GLXContext host, GLXDrawable drawable, bool compatibility, std::string& why)
  {
    int screen = 0;
    sharing->queryContext(display, host, GLX_SCREEN, &screen);
    // The drawable's configuration is the one whose format draws must be compiled for.
    unsigned id = 0;
    if (drawable)
      functions.queryDrawable(display, drawable, GLX_FBCONFIG_ID, &id);
    // Still zero when there is no drawable or the query gave no id; the host context's own
    // configuration is used then.
    if (!id)
    {
      int contextsId = 0;
      sharing->queryContext(display, host, GLX_FBCONFIG_ID, &contextsId);
      id = static_cast<unsigned>(contextsId);
    }
    // With GLX_FBCONFIG_ID in the list, glXChooseFBConfig matches on that id alone, so configs[0]
    // is the configuration asked for.
    const int byId[] = {GLX_FBCONFIG_ID, static_cast<int>(id), None};
    int found = 0;
    GLXFBConfig* configs = sharing->chooseFBConfig(display, screen, byId, &found);
    if (!configs || found < 1)
    {
      if (configs)
        sharing->free(configs);
      why = "GLX finds no configuration of the host's context";
      return false;
    }
    const int profile = compatibility ? GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB : GLX_CONTEXT_CORE_PROFILE_BIT_ARB;
    const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 4,       GLX_CONTEXT_MINOR_VERSION_ARB, 5,
                              GLX_CONTEXT_PROFILE_MASK_ARB,  profile, None};
    const int pbufferSize[] = {GLX_PBUFFER_WIDTH, pbufferSide, GLX_PBUFFER_HEIGHT, pbufferSide, None};
    // The counter is a global that keeps its value from an earlier create().
    failedRequests = 0;
    const auto previous = sharing->setErrorHandler(&countFailure);
    // A direct and an indirect context cannot share objects, so this one is made direct exactly
    // when the host's is.
    context = sharing->createContextAttribs(display, configs[0], host, sharing->isDirect(display, host), attributes);
    // Xlib buffers requests and errors come back later; the round trip makes a failure reach the
    // counter before it is read.
    sharing->sync(display, False);
    // Both tests are needed, since a handle can come back for a context the server refused.
    const bool made = context && failedRequests == 0;
    if (made && drawable)
    {
      pbuffer = sharing->createPbuffer(display, configs[0], pbufferSize);
      // The count was zero when this branch was entered, so a failure seen after this sync means
      // the pbuffer was not made.
      sharing->sync(display, False);
      // Without a pbuffer the context draws into framebuffer objects only, which GL 4.5 allows.
      if (failedRequests != 0)
        pbuffer = 0;
    }
    // Put back only after the last sync, so that late errors from these requests do not reach the
    // host's handler.
    sharing->setErrorHandler(previous);
    sharing->free(configs);
    if (!made)
    {
      why = "GLX makes no context sharing with the host's";
      return false;
    }
    return true;
  }

  // With pbuffer at 0 this binds the context with no drawable at all.
  bool makeCurrent() override { return sharing->makeContextCurrent(display, pbuffer, pbuffer, context); }

  void release() override { sharing->makeContextCurrent(display, None, None, nullptr); }

  // True only when the pbuffer exists, which has the configuration found for the host's drawable;
  // false when the host had no drawable or the pbuffer failed.
  bool windowFormat() const override { return pbuffer != 0; }

private:
  Display* const display;
  GLXContext context = nullptr;
  GLXPbuffer pbuffer = 0;
};
} // namespace

std::unique_ptr<SharedContext> shareCurrentContext(bool compatibility, std::string& why)
{
  if (!loadSharing(why))
    return nullptr;
  Display* display = functions.getCurrentDisplay();
  const GLXContext host = functions.getCurrentContext();
  if (!display || !host)
  {
    why = "no GLX context is current";
    return nullptr;
  }
  auto shared = std::make_unique<GlxSharedContext>(display);
  // On failure the unique_ptr destroys whatever create() had already made.
  if (!shared->create(host, functions.getCurrentDrawable(), compatibility, why))
    return nullptr;
  return shared;
}

} // namespace d3dgl::glx
