// Kodi's OpenGL state survives a frame exactly when the add-on draws through Kodi's own context,
// as a property over random states of everything the layer saves (the rows of its settings table
// and the bindings beside them): everything the context answers to glGet is the same before and
// after the frame, no GL error is left behind, and the frame's pixels are those it draws from a
// clean state, in every preset, in a core and a compatibility profile and in OpenGL ES 3.0, 3.1 and
// 3.2 contexts, with and without the extensions beyond them.
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KodiHost.h"
#include "d3dgl/gl_state.h"
#include "d3dgl/testing.h"
#include "support/AnsweredState.h"
#include "support/HeldMesa.h"
#include "support/KodiGl.h"

namespace
{
using d3dgl::GlStateSnapshot;

constexpr int statesPerProfile = 2000;

// What kind of context Kodi's is.
struct KodisContext
{
  bool es = false;
  bool compatibility = false;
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
      if (!context.es || GlStateSnapshot::targets[i].es)
        glBindTexture(GlStateSnapshot::targets[i].target, textures[i]);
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

// A random value of the kind `setting` takes, as Kodi's context keeps it. Quarter steps keep every
// real exact through the driver.
d3dgl::GlSettingValue randomValue(std::mt19937& random, const d3dgl::GlSetting& setting, const KodisContext& kodis)
{
  auto below = [&random](unsigned n) { return static_cast<int>(random() % n); };
  auto quarters = [&below](int low, int high) { return low + below(static_cast<unsigned>(4 * (high - low))) / 4.0f; };
  auto anyChoice = [&] { return setting.choices.values[below(setting.choices.count)]; };
  d3dgl::GlSettingValue value{};
  int* integers = value.integers;
  float* reals = value.reals;
  const int components = setting.components;
  switch (setting.values)
  {
  case d3dgl::GlValues::onOff:
    for (int i = 0; i < components; ++i)
      integers[i] = below(2);
    break;
  case d3dgl::GlValues::choice:
    for (int i = 0; i < components; ++i)
      integers[i] = anyChoice();
    break;
  case d3dgl::GlValues::faceChoice:
    integers[0] = anyChoice();
    integers[1] = kodis.compatibility ? anyChoice() : integers[0];
    break;
  case d3dgl::GlValues::bits: integers[0] = static_cast<int>(random()); break;
  case d3dgl::GlValues::reference: integers[0] = below(256); break;
  case d3dgl::GlValues::count: integers[0] = below(16); break;
  case d3dgl::GlValues::fraction:
    for (int i = 0; i < components; ++i)
      reals[i] = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
    break;
  // A compatibility profile reads a blend colour back clamped to 0..1 while the framebuffer is
  // fixed-point, and OpenGL ES clamps it as it is set, so only such colours survive there.
  case d3dgl::GlValues::colour:
    for (int i = 0; i < components; ++i)
      reals[i] = kodis.compatibility || kodis.es ? quarters(0, 1) : quarters(-1, 2);
    break;
  case d3dgl::GlValues::rectangle:
    if (setting.read == d3dgl::GlRead::reals)
    {
      // OpenGL ES has whole pixels only.
      const auto position = [&](int low, int high)
      { return kodis.es ? float(low + below(static_cast<unsigned>(high - low))) : quarters(low, high); };
      reals[0] = position(-8, 24);
      reals[1] = position(-8, 24);
      reals[2] = position(1, 24);
      reals[3] = position(1, 24);
    }
    else
      for (int i = 0; i < components; ++i)
        integers[i] = below(24);
    break;
  case d3dgl::GlValues::offset:
    for (int i = 0; i < components; ++i)
      reals[i] = quarters(-4, 4);
    break;
  }
  return value;
}

// A random state of everything the layer saves, in what Kodi's context has (`has`, as a snapshot
// of it shows): Kodi's own objects bound, or none, and a random value in every row of the layer's
// settings table.
GlStateSnapshot randomState(std::mt19937& random, const KodisObjects& objects, GLuint kodisFramebuffer,
                            const KodisContext& kodis, const GlStateSnapshot& has)
{
  const bool desktop = !kodis.es;
  auto below = [&random](unsigned n) { return static_cast<int>(random() % n); };
  auto coin = [&below] { return below(2); };
  auto either = [&coin](GLuint object) { return coin() ? static_cast<int>(object) : 0; };
  const auto framebuffer = [&]
  {
    const GLuint framebuffers[] = {kodisFramebuffer, kodisFramebuffer, objects.otherFramebuffer,
                                   objects.incompleteFramebuffer, 0};
    return static_cast<int>(framebuffers[below(5)]);
  };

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
      if (desktop || GlStateSnapshot::targets[target].es)
        unit.textures[target] = below(4) == 0 ? static_cast<int>(objects.textures[target]) : 0;
    unit.sampler = either(objects.samplers[below(2)]);
  }

  for (std::size_t row = 0; row < d3dgl::glSettingCount; ++row)
    if (has.present[row])
      state.settings[row] = randomValue(random, d3dgl::glSettings[row], kodis);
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
  const KodisContext kodis{profile == kodigl::Profile::es, profile == kodigl::Profile::compatibility};
  const GlStateSnapshot clean = GlStateSnapshot::save();
  const std::vector<answered::Query> queries = answered::findQueries();
  const std::vector<GLenum> capabilities = answered::toggleableCapabilities(queries);
  const std::vector<bool> cleanCapabilities = answered::enabled(capabilities);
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
    // Every capability the context has is switched at random first, whether the layer's table
    // lists it or not; then the table's settings and the bindings take their random values.
    std::vector<bool> randomCapabilities;
    for (std::size_t i = 0; i < capabilities.size(); ++i)
      randomCapabilities.push_back(random() % 2 != 0);
    answered::enable(capabilities, randomCapabilities);
    const GlStateSnapshot state = randomState(random, objects, kodi.object, kodis, clean);
    state.restore();
    ASSERT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR)) << "round " << round << ": the random state";
    const GlStateSnapshot want = GlStateSnapshot::save();
    // Every setting took its random value, so the frame meets each of them, not only the ones
    // that restore() happens to write; a stencil reference reads back clamped to the stencil bits
    // of the framebuffer bound, which Kodi's has none of.
    GlStateSnapshot applied = state;
    applied.present = want.present;
    for (std::size_t row = 0; row < d3dgl::glSettingCount; ++row)
      if (d3dgl::glSettings[row].values == d3dgl::GlValues::reference)
        applied.settings[row] = want.settings[row];
    ASSERT_EQ(d3dgl::differences(want, applied), "") << "round " << round << ": the random state";
    const std::vector<std::int64_t> answers = answered::ask(queries);
    if (restart)
    {
      ASSERT_TRUE(host.start(2, 44100, 16)) << "round " << round;
    }
    host.render();
    const std::string changed = d3dgl::differences(GlStateSnapshot::save(), want);
    const GLenum error = kodigl::takeError();
    // Beyond what the layer saves: anything else the context answers that the frame changed.
    const std::string answeredOtherwise = answered::differences(queries, answered::ask(queries), answers);
    if (!changed.empty() || error != GL_NO_ERROR || !answeredOtherwise.empty())
    {
      ++failures;
      ADD_FAILURE() << "round " << round << ": changed " << changed << ", GL error " << error << ", answered otherwise "
                    << answeredOtherwise;
    }
    // Where the frame landed in Kodi's framebuffer, the same frame again from a clean state (the
    // pinned clock has not moved, so the scene is the same) must give the same pixels. Both are
    // drawn with the frame's variant, and read in the clean state, whose pixel-store parameters
    // the read-back relies on. Until then three frames: a change is held while the variants of
    // its cross-fade and its new preset are taken over, one a frame; without a change, a frame
    // goes on with the variant before until its own is ready, and in the frame that takes it over.
    if (want.bindings.drawFramebuffer == static_cast<int>(kodi.object))
    {
      d3dgl::waitForProgramVariants();
      for (int settling = 0; settling < 3; ++settling)
        host.render();
      if (!d3dgl::differences(GlStateSnapshot::save(), want).empty() && ++failures)
        ADD_FAILURE() << "round " << round << ": a frame with its variant ready changed Kodi's state";
      answered::enable(capabilities, cleanCapabilities);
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
