#include "d3d11/VariantBuilder.h"

#include <algorithm>
#include <set>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "TestHooks.h"
#include "d3d11/GlStateAccess.h"
#include "d3d11/Shaders.h"

namespace d3dgl
{

namespace
{
std::mutex registryLock;
std::set<VariantBuilder*> builders;

// The vertices of the draw a variant is warmed with, one triangle.
constexpr GLsizei warmingVertices = 3;
} // namespace

namespace
{
// A build's compiler work frees all it allocates, but the C library keeps the freed pages of each
// thread's arena for reuse. Builders and the driver's threads come and go with each device (Kodi
// makes the add-on anew at each track), so over many arenas those pages added up to some 80 MB
// of Kodi's resident memory. Called on the builder's thread, never on the host's.
void giveBackFreedMemory()
{
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// The C library maps a block above its mmap threshold on its own, and raises the threshold to the
// size of each mapped block freed (Kodi frees an 8 MB image of its own at start). Above it, the
// compiler's large blocks are carved from the builders' arenas, and over many builders the arenas
// fragment: Kodi's resident memory rose 17-21 MB over ten minutes of changes, and 6 MB with the
// threshold held at the library's default of 128 KiB, as it is here, once per process (over thirty
// minutes it still spread 18 MB, levelling off 10 MB lower than without).
void keepLargeBlocksOutOfArenas()
{
#ifdef __GLIBC__
  static const int held = mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  static_cast<void>(held);
#endif
}

GLint attachmentParameter(GLenum point, GLenum name)
{
  GLint value = 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, point, name, &value);
  return value;
}

// A colour-renderable format with the layout of the image at `point` of the bound draw
// framebuffer, told from its components as OpenGL ES 3.0 and desktop OpenGL both can.
GLenum imageFormatAt(GLenum point)
{
  const GLint red = attachmentParameter(point, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE);
  const GLint alpha = attachmentParameter(point, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
  if (attachmentParameter(point, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) == GL_FLOAT)
    return GL_RGBA16F;
  if (attachmentParameter(point, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING) == GL_SRGB)
    return GL_SRGB8_ALPHA8;
  if (red == 10)
    return GL_RGB10_A2;
  if (red == 5)
    return alpha ? GL_RGB5_A1 : GL_RGB565;
  return alpha ? GL_RGBA8 : GL_RGB8;
}
} // namespace

WarmState currentWarmState(const GlFeatures& features)
{
  WarmState warm;
  warm.features = features;
  warm.state = saveGlState(features);
  const auto framebuffer = static_cast<GLuint>(warm.state.bindings.drawFramebuffer);
  warm.defaultFramebuffer = framebuffer == 0;
  GLint point = GL_NONE;
  glGetIntegerv(GL_DRAW_BUFFER0, &point);
  if (framebuffer && point != GL_NONE)
    warm.imageFormat = imageFormatAt(static_cast<GLenum>(point));
  return warm;
}

std::unique_ptr<VariantBuilder> VariantBuilder::start(bool egl, bool compatibility, std::string& why)
{
  std::unique_ptr<SharedContext> context = shareCurrentContext(egl, compatibility, why);
  if (!context)
    return nullptr;
  keepLargeBlocksOutOfArenas();
  std::unique_ptr<VariantBuilder> builder(new VariantBuilder(std::move(context)));
  builder->thread = std::thread(&VariantBuilder::run, builder.get());
  const std::lock_guard<std::mutex> guard(registryLock);
  builders.insert(builder.get());
  return builder;
}

void VariantBuilder::waitForAll(bool ahead)
{
  const std::lock_guard<std::mutex> guard(registryLock);
  for (VariantBuilder* builder : builders)
    builder->waitForBuilds(ahead);
}

void VariantBuilder::wakeAll()
{
  std::vector<VariantBuilder*> all;
  {
    const std::lock_guard<std::mutex> guard(registryLock);
    all.assign(builders.begin(), builders.end());
  }
  for (VariantBuilder* builder : all)
  {
    {
      const std::lock_guard<std::mutex> guard(builder->lock);
    }
    builder->wake.notify_all();
  }
}

VariantBuilder::VariantBuilder(std::unique_ptr<SharedContext> sharedContext) : context(std::move(sharedContext)) {}

VariantBuilder::~VariantBuilder()
{
  {
    const std::lock_guard<std::mutex> guard(registryLock);
    builders.erase(this);
  }
  {
    const std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  wake.notify_all();
  // The thread gives up between the steps of a build; the longest step, a driver's compilation,
  // is the most a device's end waits for.
  thread.join();
}

void VariantBuilder::submit(const std::shared_ptr<Build>& build, bool urgent)
{
  {
    const std::lock_guard<std::mutex> guard(lock);
    build->urgent = build->urgent || urgent;
    if (build->ready() || current == build)
      return;
    // Built already and waiting for a draw's state to be warmed in, or still queued: moved to the
    // front when a draw asks for it.
    for (std::deque<std::shared_ptr<Build>>* waiting : {&unwarmed, &queue})
    {
      const auto found = std::find(waiting->begin(), waiting->end(), build);
      if (found == waiting->end())
        continue;
      if (urgent)
      {
        waiting->erase(found);
        waiting->push_front(build);
      }
      return;
    }
    if (urgent)
      queue.push_front(build);
    else
      queue.push_back(build);
  }
  wake.notify_all();
}

bool VariantBuilder::abandon(Build& build)
{
  const std::lock_guard<std::mutex> guard(lock);
  if (build.ready())
    return true;
  build.abandoned = true;
  return false;
}

void VariantBuilder::drawnWith(const WarmState& state)
{
  {
    const std::lock_guard<std::mutex> guard(lock);
    warmState = state;
  }
  wake.notify_all();
}

bool VariantBuilder::buildsLeft(bool ahead) const
{
  const auto left = [ahead](const std::shared_ptr<Build>& build)
  { return (ahead || build->urgent) && !build->abandoned; };
  return (current && left(current)) || std::any_of(queue.begin(), queue.end(), left) ||
         (warmState && std::any_of(unwarmed.begin(), unwarmed.end(), left));
}

void VariantBuilder::waitForBuilds(bool ahead)
{
  std::unique_lock<std::mutex> guard(lock);
  settled.wait(guard, [&] { return failed.load() || !buildsLeft(ahead); });
}

void VariantBuilder::run()
{
  // Below the host's threads: building ahead is never worth a late frame of theirs. The driver's
  // own threads that this context starts inherit it.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
  // A guest's thread in Kodi's process, named for whoever looks at its threads (top, perf, gdb).
  pthread_setname_np(pthread_self(), "variant-builder");
  markBuilderThread();
  if (!context->makeCurrent())
  {
    failed = true;
    settled.notify_all();
    return;
  }
  glGenVertexArrays(1, &vertexArray);

  bool builtSinceTrim = false;
  std::unique_lock<std::mutex> guard(lock);
  while (!stopping)
  {
    // Builds made before any draw gave a state are warmed once one has come, after those a draw
    // waits for.
    const bool warmWaiting = warmState && !unwarmed.empty();
    if (variantBuildersPaused() || (!warmWaiting && queue.empty()))
    {
      settled.notify_all();
      if (builtSinceTrim)
      {
        builtSinceTrim = false;
        guard.unlock();
        giveBackFreedMemory();
        guard.lock();
        continue;
      }
      wake.wait(guard);
      continue;
    }
    const bool fromQueue = !warmWaiting || (!queue.empty() && queue.front()->urgent && !unwarmed.front()->urgent);
    std::deque<std::shared_ptr<Build>>& from = fromQueue ? queue : unwarmed;
    current = from.front();
    from.pop_front();
    if (current->abandoned)
    {
      finish(current);
      current.reset();
      continue;
    }
    const std::optional<WarmState> state = warmState;
    guard.unlock();
    if (fromQueue)
      build(*current);
    if (state)
    {
      warm(*current, *state);
      glDeleteProgram(current->program);
      current->program = 0;
    }
    // Objects shared with another context are complete there only once this one has finished
    // with them.
    glFinish();
    guard.lock();
    if (state || !current->shader || !current->failure.empty())
      finish(current);
    else
      unwarmed.push_back(current);
    current.reset();
    builtSinceTrim = true;
    settled.notify_all();
  }

  // Builds made here and never handed over are the builder's to delete.
  for (const std::shared_ptr<Build>& build : unwarmed)
  {
    build->abandoned = true;
    finish(build);
  }
  unwarmed.clear();
  queue.clear();
  guard.unlock();
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteBuffers(static_cast<GLsizei>(slotBuffers.size()), slotBuffers.data());
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &image);
  context->release();
  giveBackFreedMemory();
}

void VariantBuilder::build(Build& build)
{
  countVariantBuilt();
  if (stopping)
    return;
  const std::shared_ptr<const VariantCode> code = build.code->variant(build.outcomes);
  const GlslResult& glsl = code->glsl;
  if (!glsl.succeeded)
  {
    build.failure = glsl.messages.substr(0, glsl.messages.find('\n'));
    return;
  }
  build.textures = glsl.code.textures;
  build.codeBytes = glsl.code.glsl.size();
  build.hoisted = code->hoisted;
  build.shader = compileGlShader(glsl.code);
  if (!build.shader)
  {
    build.failure = "its GLSL does not compile";
    return;
  }
  if (stopping)
    return;
  // A program of this context's own: the host's context links its own from the shader. Drawing
  // with a program in both contexts would have the driver keep one program's compiled code in two
  // contexts' caches at once, which Mesa's llvmpipe does not guard.
  build.program = linkGlProgram(build.vertexShader, build.shader);
  glUseProgram(0);
  if (!build.program)
    build.failure = "it does not link with the vertex shader";
  else
    build.binary = glProgramBinaryOf(build.program, build.binaryFormat);
}

// One draw of three vertices that all fall on one point: the driver compiles the program for the
// state as at any draw, and no pixel is written.
void VariantBuilder::warm(const Build& build, const WarmState& warm)
{
  if (!build.program || stopping)
    return;
  GlStateSnapshot state = warm.state;
  // Only what the variant's own draws read is bound here: on each unit it samples, the texture and
  // sampler of the Direct3D slots it reads, on the 2D target. Whatever else the host left bound
  // stays out of this context, so its driver never validates it while the host's context uses it.
  for (GlStateSnapshot::TextureUnit& bound : state.units)
  {
    for (int& texture : bound.textures)
      texture = 0;
    bound.sampler = 0;
  }
  for (const ShaderTexture& texture : build.textures)
  {
    if (texture.unit >= unsigned(GlStateSnapshot::textureUnits))
      continue;
    GlStateSnapshot::TextureUnit& bound = state.units[texture.unit];
    if (texture.textureSlot < warm.slotTextures.size())
      bound.textures[GlStateSnapshot::texture2dTarget] = static_cast<int>(warm.slotTextures[texture.textureSlot]);
    if (texture.samplerSlot < warm.slotSamplers.size())
      bound.sampler = static_cast<int>(warm.slotSamplers[texture.samplerSlot]);
  }
  state.bindings.pixelPackBuffer = 0;
  state.bindings.pixelUnpackBuffer = 0;
  state.bindings.program = static_cast<int>(build.program);
  state.bindings.programPipeline = 0;
  state.bindings.vertexArray = static_cast<int>(vertexArray);
  const auto target = static_cast<int>(framebufferFor(warm));
  state.bindings.drawFramebuffer = target;
  state.bindings.readFramebuffer = target;
  restoreGlState(state, warm.features);
  reportWarmedTextures(state);
  pointAttributes(warm);
  reportWarmedDraw();
  // An image format this context cannot draw into (a host's float image on OpenGL ES without the
  // extension): the host's first draw compiles the variant instead.
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
    glDrawArrays(GL_TRIANGLES, 0, warmingVertices);
  for (const WarmState::Attribute& attribute : warm.attributes)
    glDisableVertexAttribArray(attribute.location);
  // The host's objects are let go of again: bound here, they would be kept alive for this context
  // after the host deletes them, and their storage lost with it when it is destroyed.
  GlStateSnapshot released = state;
  released.bindings.program = 0;
  released.bindings.uniformBuffer = 0;
  released.bindings.arrayBuffer = 0;
  released.bindings.copyReadBuffer = 0;
  released.bindings.copyWriteBuffer = 0;
  released.bindings.renderbuffer = 0;
  for (GlStateSnapshot::UniformBinding& block : released.uniformBlocks)
    block = {};
  for (GlStateSnapshot::TextureUnit& unit : released.units)
  {
    for (int& texture : unit.textures)
      texture = 0;
    unit.sampler = 0;
  }
  restoreGlState(released, warm.features);
  glFlush();
}

// The builder's vertex array reads as the host's draw read its own, from zeros of the builder's:
// a buffer for each input slot, as there, with room for the warming draw's vertices.
void VariantBuilder::pointAttributes(const WarmState& warm)
{
  for (const WarmState::Attribute& attribute : warm.attributes)
  {
    if (attribute.slot >= slotBuffers.size())
    {
      slotBuffers.resize(attribute.slot + 1, 0);
      slotBufferBytes.resize(attribute.slot + 1, 0);
    }
    GLuint& buffer = slotBuffers[attribute.slot];
    if (!buffer)
      glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(attribute.offset) + attribute.format->bytes +
                             static_cast<GLsizeiptr>(warmingVertices - 1) * attribute.stride;
    if (slotBufferBytes[attribute.slot] < bytes)
    {
      const std::vector<unsigned char> zeros(static_cast<std::size_t>(bytes), 0);
      glBufferData(GL_ARRAY_BUFFER, bytes, zeros.data(), GL_STATIC_DRAW);
      slotBufferBytes[attribute.slot] = bytes;
    }
    pointVertexAttribute(attribute.location, *attribute.format, attribute.stride, attribute.offset);
    glEnableVertexAttribArray(attribute.location);
  }
}

// The host's window when this context has a pbuffer of its format; otherwise a framebuffer object
// with an image of the format the host drew into, made here: the host's own images stay out of
// this context, as the host may be drawing into them at the same time.
GLuint VariantBuilder::framebufferFor(const WarmState& warm)
{
  if (warm.defaultFramebuffer && context->windowFormat())
    return 0;
  if (!framebuffer)
    glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  if (image && imageFormat != warm.imageFormat)
  {
    glDeleteTextures(1, &image);
    image = 0;
  }
  if (!image)
  {
    glGenTextures(1, &image);
    glBindTexture(GL_TEXTURE_2D, image);
    glTexStorage2D(GL_TEXTURE_2D, 1, warm.imageFormat, 16, 16);
    imageFormat = warm.imageFormat;
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image, 0);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &drawBuffer);
  }
  return framebuffer;
}

// Under the lock: hands a finished build over, or deletes it when its shader has let go of it.
void VariantBuilder::finish(const std::shared_ptr<Build>& build)
{
  if (build->abandoned)
  {
    if (build->program)
      glDeleteProgram(build->program);
    if (build->shader)
      glDeleteShader(build->shader);
    build->program = 0;
    build->shader = 0;
    return;
  }
  build->done.store(true, std::memory_order_release);
  handedOver.fetch_add(1, std::memory_order_release);
}

} // namespace d3dgl
