// Pixel program variants built on a thread of the layer's own, so that the host's thread never
// waits for a compiler: a device attached to a host's context draws on the host's render thread
// (Kodi's, whose whole screen stands still while a frame waits). The thread folds the variant's
// GLSL, compiles and links it in a context sharing objects with the host's, and then draws once
// with it, writing no pixel, in the state of the host's draws: so the driver compiles the code for
// that state there (Mesa's llvmpipe keeps it in its shader cache on disk, from which the host's
// context then reads it instead of compiling it again at its first draw).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <d3d11.h>

#include "compiler/FoldableShader.h"
#include "d3d11/Formats.h"
#include "d3d11/Gl.h"
#include "d3d11/GlFeatures.h"
#include "d3d11/SharedContext.h"
#include "d3dgl/gl_state.h"

namespace d3dgl
{

// The state a host's draw was made in, for the builder's draws: every piece of GL state the layer
// sets, the format of the image the draw wrote to, and the textures and samplers of the draw's
// Direct3D slots. A draw that goes on without its variant binds the units of the variant it draws
// with instead, which may sample other slots, or none: the driver compiles its code for the
// formats and sampler settings of what is bound, so a variant warmed with those would be compiled
// again at its own first draw, on the host's thread.
struct WarmState
{
  GlFeatures features; // of the host's context, which the builder's is a context of the same kind as
  GlStateSnapshot state;
  bool defaultFramebuffer = true; // the host's drawable; otherwise an image of a framebuffer object
  GLenum imageFormat = GL_RGBA8;  // the internal format of that image
  std::array<GLuint, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT> slotTextures{};
  std::array<GLuint, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT> slotSamplers{};
  // The draw's vertex attributes that read a buffer. The driver compiles the vertex stage for their
  // formats and their places in a vertex; each variant links a vertex stage of its own (passing on
  // only the values the variant reads), so warmed without them it would be compiled at its first draw.
  struct Attribute
  {
    GLuint location;
    UINT slot;
    const VertexFormat* format;
    GLsizei stride;
    UINT offset; // in the slot's vertices
  };
  std::vector<Attribute> attributes;
};

// The state of the draw being made on the calling thread, with the host's framebuffer bound.
WarmState currentWarmState(const GlFeatures& features);

class VariantBuilder
{
public:
  // One variant: asked for by the drawing thread, built by the builder's. The results are the
  // drawing thread's to read once `ready()`.
  struct Build
  {
    std::shared_ptr<FoldableShader> code;
    std::vector<std::uint32_t> outcomes;
    GLuint vertexShader = 0;
    // Results: the shader, 0 when it failed, and until it is warmed the builder's own program
    // linking it with `vertexShader`.
    GLuint shader = 0;
    GLuint program = 0;
    std::vector<ShaderTexture> textures;
    std::size_t codeBytes = 0; // of its GLSL
    HoistedValues hoisted;
    // The linked program as the driver saves it, for the host's context to load: linking there
    // would take it as long as a frame or more. Empty when the driver saves none.
    std::vector<unsigned char> binary;
    GLenum binaryFormat = GL_NONE;
    std::string failure;

    bool ready() const { return done.load(std::memory_order_acquire); }

  private:
    friend class VariantBuilder;
    std::atomic<bool> done{false};
    bool abandoned = false; // dropped by the drawing thread before it was done
    bool urgent = false;    // a draw has asked for it
  };

  // Null, with `why`, when no context can share objects with the host's context current on this
  // thread, on EGL or (`egl` false) GLX, of the host's profile.
  static std::unique_ptr<VariantBuilder> start(bool egl, bool compatibility, std::string& why);
  ~VariantBuilder();
  VariantBuilder(const VariantBuilder&) = delete;
  VariantBuilder& operator=(const VariantBuilder&) = delete;

  // Queues a build: first when a draw waits for it, last when it is asked for ahead of its draws.
  // A build already queued moves to the front when a draw asks for it.
  void submit(const std::shared_ptr<Build>& build, bool urgent);
  // The drawing thread lets go of a build; one not yet done is then the builder's to clean up.
  // Returns whether the build's objects are the caller's to delete.
  bool abandon(Build& build);
  // Variants are warmed in the state of the latest draw that needed one; until the first, builds
  // wait, built, for it.
  void drawnWith(const WarmState& state);
  // Returns once every build a draw has asked for is ready, and with `ahead` those asked for ahead
  // of their draws too (a build waiting for a draw's state to be warmed in counts as ready while
  // no draw has given one). For tests and benchmarks.
  void waitForBuilds(bool ahead);
  // waitForBuilds for every builder in the process.
  static void waitForAll(bool ahead);
  // Has every builder in the process look at its queue again (tests, once they end a pause).
  static void wakeAll();
  // Whether the builder's thread lost its context; builds are then made where they are drawn.
  bool broken() const { return failed.load(); }
  // How many builds have been handed over so far, so that a drawing thread can tell when to look.
  std::uint64_t finished() const { return handedOver.load(std::memory_order_acquire); }

private:
  explicit VariantBuilder(std::unique_ptr<SharedContext> context);
  void run();
  void build(Build& build);
  void warm(const Build& build, const WarmState& state);
  GLuint framebufferFor(const WarmState& state);
  void pointAttributes(const WarmState& state);
  void finish(const std::shared_ptr<Build>& build);

  bool buildsLeft(bool ahead) const;

  std::unique_ptr<SharedContext> context;
  std::thread thread;
  mutable std::mutex lock;
  std::condition_variable wake;
  std::condition_variable settled;
  std::deque<std::shared_ptr<Build>> queue;
  std::deque<std::shared_ptr<Build>> unwarmed; // built before any draw gave a state
  std::optional<WarmState> warmState;
  std::shared_ptr<Build> current;    // the build under way
  std::atomic<bool> stopping{false}; // read between the steps of a build without the lock
  std::atomic<bool> failed{false};
  std::atomic<std::uint64_t> handedOver{0};
  // The builder's own objects in its context: vertex arrays and framebuffer objects are not shared.
  GLuint vertexArray = 0;
  GLuint framebuffer = 0;
  GLuint image = 0; // an image of the format the host draws into, never the host's own
  GLenum imageFormat = GL_NONE;
  std::vector<GLuint> slotBuffers; // zeros for the attributes of each input slot, never the host's
  std::vector<GLsizeiptr> slotBufferBytes;
};

} // namespace d3dgl
