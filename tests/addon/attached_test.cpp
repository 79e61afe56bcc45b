// The add-on in Kodi on Linux: Kodi hands no device, only its own OpenGL context, current on the
// calling thread, with its framebuffer bound. Frames drawn there are the frames the headless
// renderer draws, upright and in place; what cannot be drawn is skipped without a trace.
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "Harness.h"
#include "d3dgl/gl_state.h"
#include "d3dgl/testing.h"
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
  Leftovers leftovers;
};

TEST_F(Attached, FramesMatchTheHeadlessOnesUprightAndInPlace)
{
  struct Case
  {
    const char* what;
    kodigl::Profile profile;
    int preset;
    Area area;
  };
  constexpr int width = 200;
  constexpr int height = 120;
  const Case cases[] = {
    {"whole framebuffer, core profile", kodigl::Profile::core, 1, {0, 0, width, height}},
    {"offset area, core profile", kodigl::Profile::core, 5, {40, 30, 96, 54}},
    {"offset area, compatibility profile", kodigl::Profile::compatibility, 2, {40, 30, 96, 54}},
    {"partly above and left of the framebuffer", kodigl::Profile::core, 0, {-20, -10, 96, 54}},
    {"partly below and right of the framebuffer", kodigl::Profile::compatibility, 3, {150, 90, 96, 54}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> headless = headlessFrames(c.preset, width, height, c.area);

    kodigl::Context kodi(c.profile, kodigl::Framebuffer::object, width, height);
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

// Contexts the layer cannot draw through: OpenGL ES, a loader that lacks one of the layer's GL
// functions, no EGL or GLX library to find the context with. Init fails with one line saying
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
    {kodigl::Profile::es, nullptr, "the current context is OpenGL ES 3"},
    {kodigl::Profile::core, "glBindTextureUnit", "eglGetProcAddress gives no glBindTextureUnit"},
    {kodigl::Profile::compatibility, "libEGL.so.1",
     "cannot find the current OpenGL context: libEGL.so.1 cannot be opened; neither libGLX.so.0 nor libGL.so.1 "
     "is loaded in this process"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.line);
    kodigl::Context kodi(c.profile, kodigl::Framebuffer::none);
    host::KodiHost host(ORVANE_ADDON_DIR);
    ASSERT_EQ(host.create(kodisProperties({0, 0, 64, 48})), ADDON_STATUS_OK);
    if (c.fault)
      d3dgl::failCall(c.fault);
    EXPECT_FALSE(host.start(2, 44100, 16));
    d3dgl::clearFaults();
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0].level, ADDON_LOG_ERROR);
    const std::string expected = std::string("Orvane-Visuals: cannot draw through Kodi's OpenGL context: ") + c.line;
    EXPECT_EQ(host.log[0].text.rfind(expected, 0), 0u) << host.log[0].text;
    EXPECT_EQ(leftovers.text(), "");
    host.render();
    host.stop();
    EXPECT_EQ(host.log.size(), 1u);
    EXPECT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Areas with nothing to draw, or nothing that lands in the framebuffer: frames change no pixel,
// leave no GL error and leave Kodi's state as it was.
TEST_F(Attached, FramesThatCannotLandAreSkippedWithoutATrace)
{
  const Area areas[] = {{0, 0, 0, 0}, {0, 0, -5, 10}, {0, 0, 10, -5}, {70, 10, 20, 20}, {-30, 0, 20, 20}};
  kodigl::Context kodi(kodigl::Profile::core, kodigl::Framebuffer::object, 64, 48);
  kodi.clear(cleared[0], cleared[1], cleared[2], cleared[3]);
  const std::vector<std::uint8_t> before = kodi.rows();
  for (const Area& area : areas)
  {
    SCOPED_TRACE(std::to_string(area.x) + "," + std::to_string(area.y) + " " + std::to_string(area.width) + "x" +
                 std::to_string(area.height));
    host::KodiHost host(ORVANE_ADDON_DIR);
    ASSERT_EQ(host.create(kodisProperties(area)), ADDON_STATUS_OK);
    ASSERT_TRUE(host.start(2, 44100, 16));
    const d3dgl::GlStateSnapshot state = d3dgl::GlStateSnapshot::save();
    host.render();
    EXPECT_EQ(d3dgl::differences(d3dgl::GlStateSnapshot::save(), state), "");
    EXPECT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(kodi.rows() == before);
    host.stop();
  }
  // Nowhere to land at all: no framebuffer bound in a context without a default one.
  kodigl::Context surfaceless(kodigl::Profile::core, kodigl::Framebuffer::none);
  host::KodiHost host(ORVANE_ADDON_DIR);
  ASSERT_EQ(host.create(kodisProperties({0, 0, 64, 48})), ADDON_STATUS_OK);
  ASSERT_TRUE(host.start(2, 44100, 16));
  host.render();
  EXPECT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));
  host.stop();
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

} // namespace
