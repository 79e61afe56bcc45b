// The add-on in Kodi on Linux: Kodi hands no device, only its own OpenGL or OpenGL ES context,
// current on the calling thread, with its framebuffer bound. Frames drawn there are the frames the
// headless renderer draws, upright and in place; what cannot be drawn is skipped without a trace.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ComparisonPictures.h"
#include "Harness.h"
#include "d3dgl/gl_state.h"
#include "d3dgl/testing.h"
#include "support/HeldMesa.h"
#include "support/KodiGl.h"
#include "support/Leftovers.h"

namespace
{
using Clock = std::chrono::steady_clock;

struct Area
{
  int x, y, width, height;
};

constexpr float cleared[4] = {0.0f, 1.0f, 0.0f, 1.0f};

host::InstanceProperties kodisProperties(const Area& area)
{
  host::InstanceProperties properties; // no device
  properties.x = area.x;
  properties.y = area.y;
  properties.width = area.width;
  properties.height = area.height;
  return properties;
}

// A bass and mids tone, so that levels, transient and level memory move.
std::vector<float> toneBlock()
{
  std::vector<float> block(2048);
  for (size_t i = 0; i < block.size() / 2; ++i)
  {
    const float t = static_cast<float>(i) / 44100.0f;
    block[2 * i] = block[2 * i + 1] =
      0.3f * std::sin(2.0f * 3.14159265f * 90.0f * t) + 0.15f * std::sin(2.0f * 3.14159265f * 900.0f * t);
  }
  return block;
}

// Five frames a thirtieth of a second apart on the pinned clock, with audio before each.
void playFrames(host::KodiHost& host, const std::vector<float>& block)
{
  for (int frame = 0; frame < 5; ++frame)
  {
    host.audioData(block.data(), block.size());
    host.advanceClock(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / 30);
    host.render();
  }
}

std::vector<std::uint8_t> headlessFrames(int preset, int width, int height, const Area& area)
{
  Harness harness(width, height);
  harness.host.settings["preset"] = preset;
  harness.createWithArea(area.x, area.y, area.width, area.height);
  harness.host.pinClock(Clock::time_point(std::chrono::seconds(50)));
  harness.target.clear(cleared[0], cleared[1], cleared[2], cleared[3]);
  EXPECT_TRUE(harness.host.start(2, 44100, 16));
  playFrames(harness.host, toneBlock());
  std::vector<std::uint8_t> pixels = harness.target.read().rgba;
  harness.host.stop();
  return pixels;
}

// Kodi's framebuffer as the comparison pictures' canvas, with the state Kodi's GLES renderer leaves
// around a visualization's frame: its framebuffer bound, blending on as for its GUI, the scissor and
// viewport over the visualization's window (all of the framebuffer here) and a GUI program in use.
// Each frame must leave that state, and no GL error, behind.
class KodiGlesCanvas final : public host::PictureCanvas
{
public:
  explicit KodiGlesCanvas(kodigl::Context& context) : kodi(context)
  {
    const char* vertexText = "#version 300 es\nin vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
    const char* fragmentText =
      "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    guiProgram = glCreateProgram();
    for (const auto& [stage, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertexText},
                                      std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragmentText}})
    {
      const GLuint shader = glCreateShader(stage);
      glShaderSource(shader, 1, &text, nullptr);
      glCompileShader(shader);
      glAttachShader(guiProgram, shader);
      glDeleteShader(shader);
    }
    glLinkProgram(guiProgram);
  }
  ~KodiGlesCanvas() override { glDeleteProgram(guiProgram); }

  ID3D11DeviceContext* deviceContext() override { return nullptr; }

  void beginFrame() override
  {
    kodi.clear(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kodi.width, kodi.height);
    glUseProgram(guiProgram);
    kodisState = d3dgl::GlStateSnapshot::save();
  }

  void endFrame() override
  {
    glFlush();
    const std::string changed = d3dgl::differences(d3dgl::GlStateSnapshot::save(), kodisState);
    if (!changed.empty() && failures.empty())
      failures = "a frame changed Kodi's " + changed;
    if (const GLenum error = kodigl::takeError(); error != GL_NO_ERROR && failures.empty())
      failures = "a frame left GL error " + std::to_string(error);
  }

  host::Image read() override { return {kodi.width, kodi.height, kodi.rows()}; }

  std::string failures;

private:
  kodigl::Context& kodi;
  GLuint guiProgram = 0;
  d3dgl::GlStateSnapshot kodisState{};
};

// The comparison pictures pass from a child process to the test through files of raw RGBA bytes.
std::string picturePath(const std::string& folder, const std::string& name)
{
  return folder + "/" + name + ".rgba";
}

std::string writePictures(const std::string& folder, const std::vector<host::NamedPicture>& pictures)
{
  for (const host::NamedPicture& picture : pictures)
  {
    std::ofstream file(picturePath(folder, picture.name), std::ios::binary);
    file.write(reinterpret_cast<const char*>(picture.image.rgba.data()),
               static_cast<std::streamsize>(picture.image.rgba.size()));
    if (!file)
      return "cannot write " + picturePath(folder, picture.name);
  }
  return "";
}

host::Image readPicture(const std::string& folder, const std::string& name)
{
  host::Image image{host::comparisonWidth, host::comparisonHeight, {}};
  image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  std::ifstream file(picturePath(folder, name), std::ios::binary);
  file.read(reinterpret_cast<char*>(image.rgba.data()), static_cast<std::streamsize>(image.rgba.size()));
  if (!file)
    image.rgba.clear();
  return image;
}

class Attached : public ::testing::Test
{
protected:
  void SetUp() override
  {
    kodigl::releaseCurrent();
    // Only the variants these frames draw with are built; building all of them ahead is tested
    // on its own.
    d3dgl::setVariantsBuiltAhead(false);
    leftovers.reset();
  }
  void TearDown() override
  {
    d3dgl::setVariantsBuiltAhead(true);
    EXPECT_EQ(leftovers.text(), "");
  }
  // What is wrong with Init and a frame in the context current now, with `fault` taken away from
  // the layer: nothing when Init fails with one line that begins and ends as given, and leaves
  // no GL error and nothing made behind, and a frame then does nothing.
  std::string refusal(const char* fault, const std::string& begins, const std::string& ends) const
  {
    host::KodiHost host(ORVANE_ADDON_DIR);
    if (host.create(kodisProperties({0, 0, 64, 48})) != ADDON_STATUS_OK)
      return "the add-on was not created";
    if (fault)
      d3dgl::failCall(fault);
    const bool started = host.start(2, 44100, 16);
    d3dgl::clearFaults();
    if (started)
      return "Init succeeded";
    const std::string expected = "Orvane-Visuals: cannot draw through Kodi's OpenGL context: " + begins;
    const std::string line = host.log.size() == 1 ? host.log[0].text : "";
    if (host.log.size() != 1 || host.log[0].level != ADDON_LOG_ERROR || line.rfind(expected, 0) != 0 ||
        line.size() < ends.size() || line.compare(line.size() - ends.size(), ends.size(), ends) != 0)
      return "not the one error line expected: " + line;
    if (const std::string left = leftovers.text(); !left.empty())
      return "left after Init: " + left;
    host.render();
    host.stop();
    if (host.log.size() != 1)
      return "more lines after a frame: " + host.log.back().text;
    if (const GLenum error = kodigl::takeError(); error != GL_NO_ERROR)
      return "GL error " + std::to_string(error);
    return "";
  }

  Leftovers leftovers;
};

TEST_F(Attached, FramesMatchTheHeadlessOnesUprightAndInPlace)
{
  struct Case
  {
    const char* what;
    kodigl::Profile profile;
    kodigl::Framebuffer framebuffer;
    int preset;
    Area area;
  };
  constexpr int width = 200;
  constexpr int height = 120;
  constexpr kodigl::Framebuffer object = kodigl::Framebuffer::object;
  const Case cases[] = {
    {"whole framebuffer, core profile", kodigl::Profile::core, object, 1, {0, 0, width, height}},
    {"offset area, core profile", kodigl::Profile::core, object, 5, {40, 30, 96, 54}},
    {"offset area, compatibility profile", kodigl::Profile::compatibility, object, 2, {40, 30, 96, 54}},
    {"partly above and left of the framebuffer", kodigl::Profile::core, object, 0, {-20, -10, 96, 54}},
    {"partly below and right of the framebuffer", kodigl::Profile::compatibility, object, 3, {150, 90, 96, 54}},
    {"offset area, OpenGL ES, window", kodigl::Profile::es, kodigl::Framebuffer::pbuffer, 4, {40, 30, 96, 54}},
    {"partly above and left, OpenGL ES, renderbuffer",
     kodigl::Profile::es,
     kodigl::Framebuffer::renderbuffer,
     6,
     {-20, -10, 96, 54}},
    {"partly below and right, OpenGL ES, texture", kodigl::Profile::es, object, 2, {150, 90, 96, 54}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> headless = headlessFrames(c.preset, width, height, c.area);

    kodigl::Context kodi(c.profile, c.framebuffer, width, height);
    kodi.clear(cleared[0], cleared[1], cleared[2], cleared[3]);
    host::KodiHost host(ORVANE_ADDON_DIR);
    host.settings["preset"] = c.preset;
    ASSERT_EQ(host.create(kodisProperties(c.area)), ADDON_STATUS_OK);
    host.pinClock(Clock::time_point(std::chrono::seconds(50)));
    ASSERT_TRUE(host.start(2, 44100, 16));
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0].text, "Orvane-Visuals: native Direct3D renderer initialized at " +
                                  std::to_string(c.area.width) + "x" + std::to_string(c.area.height));
    // A first frame on the clock of the start moves nothing of the scene; it asks for the variant
    // the frames draw with, which Kodi's thread does not wait for.
    host.render();
    d3dgl::waitForProgramVariants();
    playFrames(host, toneBlock());
    EXPECT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<std::uint8_t> attached = kodi.rows();
    host.stop();
    host.destroy();

    ASSERT_EQ(attached.size(), headless.size());
    int differing = 0;
    for (size_t i = 0; i < attached.size(); ++i)
      if (attached[i] != headless[i] && ++differing <= 3)
        ADD_FAILURE() << "pixel " << (i / 4) % width << "," << (i / 4) / width << " channel " << i % 4 << ": "
                      << int(attached[i]) << " attached, " << int(headless[i]) << " headless";
    EXPECT_EQ(differing, 0);
  }
}

// Kodi's GLES renderer hands the same add-on an OpenGL ES context of any version from 3.0, with or
// without the extensions beyond it, or one that reports a later version than it is: every preset
// and a cross-fade come out as desktop OpenGL draws them, within 1/255, in a window and in a
// framebuffer object, and each frame leaves Kodi's state as it was and no GL error.
TEST_F(Attached, OpenGLESContextsDrawEveryPictureAsDesktopOpenGLDoes)
{
  struct Target
  {
    const char* what;
    kodigl::Framebuffer framebuffer;
  };
  const Target targets[] = {{"window", kodigl::Framebuffer::pbuffer},
                            {"framebuffer object", kodigl::Framebuffer::renderbuffer}};
  const std::string folder = ::testing::TempDir() + "orvane-gles-pictures/";
  std::vector<std::string> drawn;
  // The children first: each one runs this test from its start up to its own child process.
  for (const heldmesa::EsContext& context : heldmesa::esContexts)
    for (const Target& target : targets)
    {
      // Emptied only at the end, which a child never reaches.
      const std::string where = folder + std::to_string(drawn.size());
      std::filesystem::create_directories(where);
      drawn.push_back(where);
      heldmesa::inChildProcess(&context,
                               [&]() -> std::string
                               {
                                 kodigl::Context kodi(kodigl::Profile::es, target.framebuffer, host::comparisonWidth,
                                                      host::comparisonHeight, 3);
                                 const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
                                 if (version.rfind(std::string("OpenGL ES ") + context.version, 0) != 0)
                                   return "Mesa made " + version;
                                 KodiGlesCanvas canvas(kodi);
                                 // Each picture is one frame: its variant is built where it is
                                 // drawn, as the builder thread has its own tests.
                                 d3dgl::setVariantsBuiltOffThread(false);
                                 try
                                 {
                                   const auto pictures = host::drawComparisonPictures(ORVANE_ADDON_DIR, canvas);
                                   return canvas.failures.empty() ? writePictures(where, pictures)
                                                                  : std::string(target.what) + ": " + canvas.failures;
                                 }
                                 catch (const std::exception& error)
                                 {
                                   return error.what();
                                 }
                               });
    }

  const std::vector<host::NamedPicture> desktop = host::drawComparisonPictures(ORVANE_ADDON_DIR);
  std::size_t next = 0;
  for (const heldmesa::EsContext& context : heldmesa::esContexts)
    for (const Target& target : targets)
    {
      const std::string& where = drawn[next++];
      for (const host::NamedPicture& picture : desktop)
      {
        SCOPED_TRACE(std::string(context.what) + ", " + target.what + ", " + picture.name);
        const host::Image es = readPicture(where, picture.name);
        ASSERT_FALSE(es.rgba.empty()) << "no picture in " << where;
        const host::PictureDifference difference = host::comparePictures(es, picture.image);
        EXPECT_LE(difference.largest, 1) << difference.pixels << " pixels differ";
      }
    }
  std::filesystem::remove_all(folder);
}

// Contexts the layer cannot draw through: a loader that lacks one of the layer's GL functions (or
// one its context's version promises), no EGL or GLX library to find the context with, OpenGL ES
// 2.0. Init fails with one line saying
// why, leaves no GL error and nothing made, and frames do nothing.
TEST_F(Attached, ContextsItCannotDrawThroughFailInitWithOneLine)
{
  struct Case
  {
    kodigl::Profile profile;
    const char* fault; // taken away from the layer, or null
    const char* line;  // how the log line begins
  };
  const Case cases[] = {
    {kodigl::Profile::core, "glMapBufferRange", "eglGetProcAddress gives no glMapBufferRange"},
    {kodigl::Profile::es, "glTexStorage2D", "eglGetProcAddress gives no glTexStorage2D"},
    // A context that reports OpenGL ES 3.1 or later but lacks what 3.1 adds and the layer uses.
    {kodigl::Profile::es, "glGetTexLevelParameteriv", "eglGetProcAddress gives no glGetTexLevelParameteriv"},
    {kodigl::Profile::compatibility, "libEGL.so.1",
     "cannot find the current OpenGL context: libEGL.so.1 cannot be opened; neither libGLX.so.0 nor libGL.so.1 "
     "is loaded in this process"},
  };
  const heldmesa::EsContext es2{"OpenGL ES 2.0", "2.0", ""};
  // In a child process, which runs this test from its start up to there.
  heldmesa::inChildProcess(&es2,
                           [this]
                           {
                             kodigl::Context kodi(kodigl::Profile::es, kodigl::Framebuffer::none, 64, 48, 2);
                             return refusal(nullptr, "the current context is OpenGL ES 2.0 Mesa ",
                                            ", OpenGL ES 3.0 or desktop OpenGL 4.5 is needed");
                           });
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.line);
    kodigl::Context kodi(c.profile, kodigl::Framebuffer::none);
    EXPECT_EQ(refusal(c.fault, c.line, ""), "");
  }
}

// What is wrong with a frame at `area` in Kodi's framebuffer: nothing when it changes no pixel, leaves
// no GL error and leaves Kodi's state as it was.
std::string frameLeavesNoTrace(kodigl::Context& kodi, const Area& area)
{
  kodi.clear(cleared[0], cleared[1], cleared[2], cleared[3]);
  const std::vector<std::uint8_t> before = kodi.rows();
  host::KodiHost host(ORVANE_ADDON_DIR);
  if (host.create(kodisProperties(area)) != ADDON_STATUS_OK || !host.start(2, 44100, 16))
    return "the add-on did not start";
  const d3dgl::GlStateSnapshot state = d3dgl::GlStateSnapshot::save();
  host.render();
  const std::string changed = d3dgl::differences(d3dgl::GlStateSnapshot::save(), state);
  const GLenum error = kodigl::takeError();
  const bool drew = kodi.rows() != before;
  host.stop();
  if (!changed.empty())
    return "the frame changed Kodi's " + changed;
  if (error != GL_NO_ERROR)
    return "the frame left GL error " + std::to_string(error);
  return drew ? "the frame drew" : "";
}

// Areas with nothing to draw, or nothing that lands in the framebuffer: frames change no pixel,
// leave no GL error and leave Kodi's state as it was.
TEST_F(Attached, FramesThatCannotLandAreSkippedWithoutATrace)
{
  // OpenGL ES 3.0 cannot tell the size of the texture Kodi's framebuffer object draws into, so no
  // frame can land there upright; a child process, which runs this test from its start up to here.
  heldmesa::inChildProcess(&heldmesa::es30,
                           []
                           {
                             kodigl::Context kodi(kodigl::Profile::es, kodigl::Framebuffer::object, 64, 48, 3);
                             return frameLeavesNoTrace(kodi, {0, 0, 64, 48});
                           });

  const Area areas[] = {{0, 0, 0, 0}, {0, 0, -5, 10}, {0, 0, 10, -5}, {70, 10, 20, 20}, {-30, 0, 20, 20}};
  for (const kodigl::Profile profile : {kodigl::Profile::core, kodigl::Profile::es})
  {
    kodigl::Context kodi(profile, kodigl::Framebuffer::object, 64, 48);
    for (const Area& area : areas)
      EXPECT_EQ(frameLeavesNoTrace(kodi, area), "")
        << (profile == kodigl::Profile::es ? "OpenGL ES, " : "core profile, ") << area.x << "," << area.y << " "
        << area.width << "x" << area.height;
  }
  // Nowhere to land at all: no framebuffer bound in a context without a default one.
  for (const kodigl::Profile profile : {kodigl::Profile::core, kodigl::Profile::es})
  {
    kodigl::Context surfaceless(profile, kodigl::Framebuffer::none);
    host::KodiHost host(ORVANE_ADDON_DIR);
    ASSERT_EQ(host.create(kodisProperties({0, 0, 64, 48})), ADDON_STATUS_OK);
    ASSERT_TRUE(host.start(2, 44100, 16));
    host.render();
    EXPECT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));
    host.stop();
  }
}

// Kodi may destroy the instance between two frames without stopping it first.
TEST_F(Attached, DestroyedBetweenFramesLeavesNothing)
{
  kodigl::Context kodi(kodigl::Profile::compatibility, kodigl::Framebuffer::object, 64, 48);
  host::KodiHost host(ORVANE_ADDON_DIR);
  ASSERT_EQ(host.create(kodisProperties({8, 4, 48, 40})), ADDON_STATUS_OK);
  ASSERT_TRUE(host.start(2, 44100, 16));
  host.render();
  host.render();
  host.destroy();
  EXPECT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Kodi's active texture unit may be one beyond those the layer binds for its draws and keeps: the
// emblem's upload at Init and the frames leave the texture Kodi bound there.
TEST_F(Attached, TheTextureOnKodisActiveUnitStays)
{
  kodigl::Context kodi(kodigl::Profile::core, kodigl::Framebuffer::object, 64, 48);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0 + d3dgl::GlStateSnapshot::textureUnits + 3);
  glBindTexture(GL_TEXTURE_2D, texture);
  host::KodiHost host(ORVANE_ADDON_DIR);
  ASSERT_EQ(host.create(kodisProperties({8, 4, 48, 40})), ADDON_STATUS_OK);
  ASSERT_TRUE(host.start(2, 44100, 16));
  host.render();
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), texture);
  host.stop();
  glDeleteTextures(1, &texture);
}

} // namespace
