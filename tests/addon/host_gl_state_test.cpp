// Kodi's OpenGL state survives a frame exactly when the add-on draws through Kodi's own context,
// as a property over random states of everything the layer saves: each field read back with glGet
// is the same before and after the frame, no GL error is left behind, and the frame's pixels are
// those it draws from a clean state, in every preset, in a core and a compatibility profile and in
// OpenGL ES 3.0, 3.1 and 3.2 contexts, with and without the extensions beyond them.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KodiHost.h"
#include "d3dgl/gl_state.h"
#include "d3dgl/testing.h"
#include "support/HeldMesa.h"
#include "support/KodiGl.h"

namespace
{
using d3dgl::GlStateSnapshot;

constexpr int statesPerProfile = 2000;

// What Kodi's context is and has, as this test reads it: which state a random state can set.
struct KodisContext
{
  bool es = false;
  bool compatibility = false;
  int esMinor = 0;
  bool clipControl = true;
  bool depthClamp = true;
  bool clipDistances = true;
  bool srgbWriteControl = true;

  static KodisContext current(kodigl::Profile profile)
  {
    KodisContext context;
    context.compatibility = profile == kodigl::Profile::compatibility;
    context.es = profile == kodigl::Profile::es;
    if (!context.es)
      return context;
    std::sscanf(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "OpenGL ES 3.%d", &context.esMinor);
    std::set<std::string> extensions;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
      extensions.insert(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))));
    context.clipControl = extensions.count("GL_EXT_clip_control") != 0;
    context.depthClamp = extensions.count("GL_EXT_depth_clamp") != 0;
    context.clipDistances = extensions.count("GL_EXT_clip_cull_distance") != 0;
    context.srgbWriteControl = extensions.count("GL_EXT_sRGB_write_control") != 0;
    return context;
  }
};

// The texture targets in the snapshot's order, and whether OpenGL ES 3.0 has them.
struct TextureTarget
{
  GLenum target;
  bool es;
};
constexpr TextureTarget textureTargets[GlStateSnapshot::textureTargets] = {
  {GL_TEXTURE_1D, false},
  {GL_TEXTURE_1D_ARRAY, false},
  {GL_TEXTURE_2D, true},
  {GL_TEXTURE_2D_ARRAY, true},
  {GL_TEXTURE_2D_MULTISAMPLE, false},
  {GL_TEXTURE_2D_MULTISAMPLE_ARRAY, false},
  {GL_TEXTURE_3D, true},
  {GL_TEXTURE_BUFFER, false},
  {GL_TEXTURE_CUBE_MAP, true},
  {GL_TEXTURE_CUBE_MAP_ARRAY, false},
  {GL_TEXTURE_RECTANGLE, false},
};

// Objects of Kodi's own for every binding the snapshot holds, made as OpenGL ES can make them.
struct KodisObjects
{
  explicit KodisObjects(const KodisContext& context)
  {
    const std::string version = context.es ? "#version 300 es\n" : "#version 450\n";
    const std::string vertex = version + "void main() { gl_Position = vec4(0.0); }\n";
    const std::string fragment =
      version + "precision mediump float;\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
    const char* vertexText = vertex.c_str();
    const char* fragmentText = fragment.c_str();
    program = glCreateProgram();
    for (const auto& [stage, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertexText},
                                      std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragmentText}})
    {
      const GLuint shader = glCreateShader(stage);
      glShaderSource(shader, 1, &text, nullptr);
      glCompileShader(shader);
      glAttachShader(program, shader);
      glDeleteShader(shader);
    }
    glLinkProgram(program);
    if (!context.es)
    {
      glGenProgramPipelines(1, &pipeline);
      glBindProgramPipeline(pipeline);
    }
    // A name becomes an object once it is first bound.
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(2, buffers);
    for (GLuint buffer : buffers)
    {
      glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
      glBufferData(GL_COPY_WRITE_BUFFER, 4096, nullptr, GL_DYNAMIC_DRAW);
    }
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    glGenTextures(GlStateSnapshot::textureTargets, textures);
    for (int i = 0; i < GlStateSnapshot::textureTargets; ++i)
      if (!context.es || textureTargets[i].es)
        glBindTexture(textureTargets[i].target, textures[i]);
    glGenSamplers(2, samplers);
    // A second complete framebuffer, and one that is not.
    glGenTextures(1, &otherColour);
    glBindTexture(GL_TEXTURE_2D, otherColour);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 8, 8);
    glGenFramebuffers(1, &otherFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, otherFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, otherColour, 0);
    glGenFramebuffers(1, &incompleteFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, incompleteFramebuffer);
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &uniformAlignment);
  }

  ~KodisObjects()
  {
    glDeleteProgram(program);
    if (pipeline)
      glDeleteProgramPipelines(1, &pipeline);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(2, buffers);
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteTextures(GlStateSnapshot::textureTargets, textures);
    glDeleteSamplers(2, samplers);
    glDeleteFramebuffers(1, &otherFramebuffer);
    glDeleteFramebuffers(1, &incompleteFramebuffer);
    glDeleteTextures(1, &otherColour);
  }

  GLuint program = 0;
  GLuint pipeline = 0;
  GLuint vertexArray = 0;
  GLuint buffers[2] = {};
  GLuint renderbuffer = 0;
  GLuint textures[GlStateSnapshot::textureTargets] = {};
  GLuint samplers[2] = {};
  GLuint otherColour = 0;
  GLuint otherFramebuffer = 0;
  GLuint incompleteFramebuffer = 0;
  GLint uniformAlignment = 256;
};

GlStateSnapshot randomState(std::mt19937& random, const KodisObjects& objects, GLuint kodisFramebuffer,
                            const KodisContext& kodis)
{
  const bool compatibility = kodis.compatibility;
  const bool desktop = !kodis.es;
  auto below = [&random](unsigned n) { return static_cast<int>(random() % n); };
  auto coin = [&below] { return below(2); };
  auto either = [&coin](GLuint object) { return coin() ? static_cast<int>(object) : 0; };
  auto oneOf = [&below](std::initializer_list<GLenum> values)
  { return static_cast<int>(values.begin()[below(static_cast<unsigned>(values.size()))]); };
  auto anyFloat = [&random](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
  // Quarter steps keep every float exact through the driver.
  auto quarters = [&below](int low, int high) { return low + below(static_cast<unsigned>(4 * (high - low))) / 4.0f; };
  const auto framebuffer = [&]
  {
    const GLuint framebuffers[] = {kodisFramebuffer, kodisFramebuffer, objects.otherFramebuffer,
                                   objects.incompleteFramebuffer, 0};
    return static_cast<int>(framebuffers[below(5)]);
  };
  const std::initializer_list<GLenum> blendFactors = {GL_ZERO,
                                                      GL_ONE,
                                                      GL_SRC_COLOR,
                                                      GL_ONE_MINUS_SRC_COLOR,
                                                      GL_DST_COLOR,
                                                      GL_SRC_ALPHA,
                                                      GL_ONE_MINUS_SRC_ALPHA,
                                                      GL_DST_ALPHA,
                                                      GL_CONSTANT_COLOR,
                                                      GL_ONE_MINUS_CONSTANT_ALPHA,
                                                      GL_SRC_ALPHA_SATURATE};
  const std::initializer_list<GLenum> equations = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                                   GL_MAX};
  const std::initializer_list<GLenum> comparisons = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                                     GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  const std::initializer_list<GLenum> stencilOps = {GL_KEEP,      GL_ZERO,      GL_REPLACE, GL_INCR,
                                                    GL_INCR_WRAP, GL_DECR_WRAP, GL_DECR,    GL_INVERT};
  const std::initializer_list<GLenum> polygonModes = {GL_FILL, GL_LINE, GL_POINT};

  GlStateSnapshot state{};
  GlStateSnapshot::Bindings& bound = state.bindings;
  bound.program = either(objects.program);
  bound.programPipeline = either(objects.pipeline);
  bound.vertexArray = either(objects.vertexArray);
  bound.drawFramebuffer = framebuffer();
  bound.readFramebuffer = framebuffer();
  bound.renderbuffer = either(objects.renderbuffer);
  bound.uniformBuffer = either(objects.buffers[0]);
  bound.arrayBuffer = either(objects.buffers[1]);
  bound.copyReadBuffer = either(objects.buffers[0]);
  bound.copyWriteBuffer = either(objects.buffers[1]);
  bound.pixelPackBuffer = either(objects.buffers[1]);
  bound.pixelUnpackBuffer = either(objects.buffers[0]);
  bound.activeTexture = static_cast<int>(GL_TEXTURE0) + below(20);

  for (GlStateSnapshot::UniformBinding& block : state.uniformBlocks)
  {
    block.buffer = either(objects.buffers[below(2)]);
    if (block.buffer && coin())
    {
      block.start = objects.uniformAlignment * below(4);
      block.size = 16 * (1 + below(64));
    }
  }
  for (GlStateSnapshot::TextureUnit& unit : state.units)
  {
    for (int target = 0; target < GlStateSnapshot::textureTargets; ++target)
      if (desktop || textureTargets[target].es)
        unit.textures[target] = below(4) == 0 ? static_cast<int>(objects.textures[target]) : 0;
    unit.sampler = either(objects.samplers[below(2)]);
  }

  GlStateSnapshot::Viewport& viewport = state.viewport;
  viewport.depthRange[0] = anyFloat(0.0f, 1.0f);
  viewport.depthRange[1] = anyFloat(0.0f, 1.0f);
  // OpenGL ES has whole pixels only.
  const auto position = [&](int low, int high)
  { return desktop ? quarters(low, high) : float(low + below(high - low)); };
  viewport.box[0] = position(-8, 24);
  viewport.box[1] = position(-8, 24);
  viewport.box[2] = position(1, 24);
  viewport.box[3] = position(1, 24);
  if (kodis.clipControl)
  {
    viewport.clipOrigin = oneOf({GL_LOWER_LEFT, GL_UPPER_LEFT});
    viewport.clipDepthMode = oneOf({GL_NEGATIVE_ONE_TO_ONE, GL_ZERO_TO_ONE});
  }

  GlStateSnapshot::Rasterizer& raster = state.rasterizer;
  if (desktop)
  {
    raster.polygonMode[0] = oneOf(polygonModes);
    raster.polygonMode[1] = compatibility ? oneOf(polygonModes) : raster.polygonMode[0];
    raster.provokingVertex = oneOf({GL_FIRST_VERTEX_CONVENTION, GL_LAST_VERTEX_CONVENTION});
    raster.primitiveRestart = coin();
    raster.polygonSmooth = coin();
  }
  raster.cullFace = coin();
  raster.cullFaceMode = oneOf({GL_FRONT, GL_BACK, GL_FRONT_AND_BACK});
  raster.frontFace = oneOf({GL_CW, GL_CCW});
  if (kodis.depthClamp)
    raster.depthClamp = coin();
  raster.polygonOffsetFill = coin();
  raster.polygonOffsetFactor = quarters(-4, 4);
  raster.polygonOffsetUnits = quarters(-4, 4);
  raster.scissorTest = coin();
  for (int& value : raster.scissorBox)
    value = below(24);
  raster.rasterizerDiscard = coin();
  if (kodis.clipDistances)
    for (int& distance : raster.clipDistance)
      distance = below(4) == 0;
  raster.primitiveRestartFixedIndex = coin();

  state.multisample = {desktop && coin(), (desktop || kodis.esMinor >= 1) && coin(), coin(), coin(), desktop && coin()};

  GlStateSnapshot::Output& output = state.output;
  output.blend = coin();
  output.blendSrcRgb = oneOf(blendFactors);
  output.blendDstRgb = oneOf(blendFactors);
  output.blendSrcAlpha = oneOf(blendFactors);
  output.blendDstAlpha = oneOf(blendFactors);
  output.blendEquationRgb = oneOf(equations);
  output.blendEquationAlpha = oneOf(equations);
  // A compatibility profile reads a blend colour back clamped to 0..1 while the framebuffer is
  // fixed-point, and OpenGL ES clamps it as it is set, so only such colours survive there.
  for (float& value : output.blendColor)
    value = compatibility || kodis.es ? quarters(0, 1) : quarters(-1, 2);
  for (int& mask : output.colorWriteMask)
    mask = coin();
  if (desktop)
    output.colorLogicOp = coin();
  if (kodis.srgbWriteControl)
    output.framebufferSrgb = coin();
  output.dither = coin();

  state.depth = {coin(), coin(), oneOf(comparisons)};
  state.stencil.test = coin();
  for (GlStateSnapshot::StencilFace* face : {&state.stencil.front, &state.stencil.back})
    *face = {oneOf(comparisons), below(256),        static_cast<int>(random()), oneOf(stencilOps),
             oneOf(stencilOps),  oneOf(stencilOps), static_cast<int>(random())};

  if (compatibility)
    state.compatibility = {coin(), coin(), oneOf({GL_TRUE, GL_FALSE, GL_FIXED_ONLY})};

  for (GlStateSnapshot::PixelStore* store : {&state.pack, &state.unpack})
    *store = {oneOf({1, 2, 4, 8}), below(16), below(16), below(16), below(16), below(16), coin(), coin()};
  // OpenGL ES has the image parameters for uploads only, and neither byte order parameter.
  if (kodis.es)
  {
    state.pack.imageHeight = state.pack.skipImages = 0;
    for (GlStateSnapshot::PixelStore* store : {&state.pack, &state.unpack})
      store->swapBytes = store->lsbFirst = 0;
  }
  return state;
}

// The drawing area's pixels in Kodi's framebuffer, top row first.
std::vector<std::uint8_t> areaPixels(kodigl::Context& kodi, const host::InstanceProperties& area)
{
  const std::vector<std::uint8_t> rows = kodi.rows();
  std::vector<std::uint8_t> pixels;
  for (int y = area.y; y < area.y + area.height; ++y)
  {
    const auto row = rows.begin() + (static_cast<std::ptrdiff_t>(y) * kodi.width + area.x) * 4;
    pixels.insert(pixels.end(), row, row + area.width * 4);
  }
  return pixels;
}

// A compatibility profile's alpha test and polygon stipple pass every fragment with their
// initial function and pattern; these cull half of them wherever a state enables them.
void cullByAlphaAndStipple()
{
  using AlphaFunc = void(APIENTRYP)(GLenum, GLfloat);
  using PolygonStipple = void(APIENTRYP)(const GLubyte*);
  const auto alphaFunc = reinterpret_cast<AlphaFunc>(eglGetProcAddress("glAlphaFunc"));
  const auto polygonStipple = reinterpret_cast<PolygonStipple>(eglGetProcAddress("glPolygonStipple"));
  ASSERT_TRUE(alphaFunc && polygonStipple);
  constexpr GLenum greater = 0x0204;
  alphaFunc(greater, 0.5f);
  GLubyte pattern[128];
  for (int row = 0; row < 32; ++row)
    for (int byte = 0; byte < 4; ++byte)
      pattern[row * 4 + byte] = row % 2 ? 0xaa : 0x55;
  polygonStipple(pattern);
}

void expectStatesSurviveFrames(kodigl::Profile profile, unsigned seed)
{
  const int liveBefore = d3dgl::liveObjects();
  // OpenGL ES 3.0 cannot tell the size of a texture the framebuffer object draws into.
  kodigl::Context kodi(profile,
                       profile == kodigl::Profile::es ? kodigl::Framebuffer::renderbuffer : kodigl::Framebuffer::object,
                       32, 24, profile == kodigl::Profile::es ? 3 : 4);
  const KodisContext kodis = KodisContext::current(profile);
  const GlStateSnapshot clean = GlStateSnapshot::save();
  if (profile == kodigl::Profile::compatibility)
    cullByAlphaAndStipple();
  const KodisObjects objects(kodis);
  host::KodiHost host(ORVANE_ADDON_DIR);
  host::InstanceProperties properties; // no device: the add-on draws through Kodi's context
  properties.x = 3;
  properties.y = 2;
  properties.width = 24;
  properties.height = 16;
  ASSERT_EQ(host.create(properties), ADDON_STATUS_OK);
  host.pinClock(std::chrono::steady_clock::time_point(std::chrono::seconds(7)));
  ASSERT_TRUE(host.start(2, 44100, 16));
  ASSERT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));

  std::mt19937 random(seed);
  int failures = 0;
  for (int round = 0; round < statesPerProfile && failures < 10; ++round)
  {
    // Preset changes ride along, so cross-fades and the line layer of preset 0 are covered.
    if (random() % 16 == 0)
      host.loadPreset(static_cast<int>(random() % 7));
    host.advanceClock(std::chrono::milliseconds(20));
    // Now and then Kodi starts the visualization afresh in this state: Init makes every object,
    // and uploads the emblem, before the frame.
    const bool restart = round % 250 == 0;
    if (restart)
      host.stop();
    const GlStateSnapshot state = randomState(random, objects, kodi.object, kodis);
    state.restore();
    ASSERT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR)) << "round " << round << ": the random state";
    const GlStateSnapshot want = GlStateSnapshot::save();
    // Every field took its random value, so the frame meets each of them, not only the ones that
    // restore() happens to write; a stencil reference reads back clamped to the stencil bits of
    // the framebuffer bound, which Kodi's has none of.
    GlStateSnapshot applied = state;
    applied.stencil.front.reference = want.stencil.front.reference;
    applied.stencil.back.reference = want.stencil.back.reference;
    ASSERT_EQ(d3dgl::differences(want, applied), "") << "round " << round << ": the random state";
    if (restart)
    {
      ASSERT_TRUE(host.start(2, 44100, 16)) << "round " << round;
    }
    host.render();
    const std::string changed = d3dgl::differences(GlStateSnapshot::save(), want);
    const GLenum error = kodigl::takeError();
    if (!changed.empty() || error != GL_NO_ERROR)
    {
      ++failures;
      ADD_FAILURE() << "round " << round << ": changed " << changed << ", GL error " << error;
    }
    // Where the frame landed in Kodi's framebuffer, the same frame again from a clean state (the
    // pinned clock has not moved, so the scene is the same) must give the same pixels. Both are
    // drawn once the frame's variant is ready (until then a frame goes on with the one before),
    // and read in the clean state, whose pixel-store parameters the read-back relies on.
    if (want.bindings.drawFramebuffer == static_cast<int>(kodi.object))
    {
      d3dgl::waitForProgramVariants();
      host.render();
      if (!d3dgl::differences(GlStateSnapshot::save(), want).empty() && ++failures)
        ADD_FAILURE() << "round " << round << ": a frame with its variant ready changed Kodi's state";
      clean.restore();
      const std::vector<std::uint8_t> drawn = areaPixels(kodi, properties);
      host.render();
      if (areaPixels(kodi, properties) != drawn && ++failures)
        ADD_FAILURE() << "round " << round << ": Kodi's state changed the frame's pixels";
    }
  }
  host.stop();
  host.destroy();
  EXPECT_EQ(d3dgl::liveObjects(), liveBefore);
}

TEST(HostGlState, RandomStatesSurviveAFrameInACoreProfile)
{
  kodigl::releaseCurrent();
  expectStatesSurviveFrames(kodigl::Profile::core, 0x6c0e);
}

TEST(HostGlState, RandomStatesSurviveAFrameInACompatibilityProfile)
{
  kodigl::releaseCurrent();
  expectStatesSurviveFrames(kodigl::Profile::compatibility, 0xc0a7);
}

// Each held context in a child process, which runs this test from its start up to there and
// reports its failures itself.
TEST(HostGlState, RandomStatesSurviveAFrameInOpenGLESContexts)
{
  kodigl::releaseCurrent();
  unsigned seed = 0xe500;
  for (const heldmesa::EsContext& context : heldmesa::esContexts)
  {
    heldmesa::inChildProcess(&context,
                             [seed]
                             {
                               expectStatesSurviveFrames(kodigl::Profile::es, seed);
                               return ::testing::Test::HasFailure() ? std::string("failures above") : std::string();
                             });
    ++seed;
  }
}

} // namespace
