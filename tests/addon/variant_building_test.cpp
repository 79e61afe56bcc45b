// Kodi's render thread never waits for a pixel program variant: in Kodi's context the layer builds
// each on a thread of its own, the add-on's first frame draws nothing until its variant is ready, a
// preset change waits for the variants of its cross-fade and of its new preset, and the add-on has
// those of the presets and cross-fades nearest the active one built ahead of the changes.
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KodiHost.h"
#include "d3dgl/gl_state.h"
#include "d3dgl/testing.h"
#include "geometry/Vertex.h"
#include "shaders/Scene.h"
#include "support/KodiGl.h"

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int width = 96;
constexpr int height = 54;
constexpr float cleared[4] = {0.0f, 1.0f, 0.0f, 1.0f};

class VariantBuilding : public ::testing::Test
{
protected:
  void SetUp() override
  {
    kodigl::releaseCurrent();
    live = d3dgl::liveObjects();
  }
  void TearDown() override
  {
    d3dgl::pauseProgramVariantBuilders(false);
    d3dgl::setVariantsBuiltAhead(true);
    d3dgl::clearFaults();
    EXPECT_EQ(d3dgl::liveObjects(), live);
  }

  // The add-on started in Kodi's context with `preset`, its clock pinned.
  void start(host::KodiHost& host, int preset)
  {
    host.settings["preset"] = preset;
    host::InstanceProperties properties; // no device: the add-on draws through Kodi's context
    properties.width = width;
    properties.height = height;
    ASSERT_EQ(host.create(properties), ADDON_STATUS_OK);
    host.pinClock(Clock::time_point(std::chrono::seconds(20)));
    ASSERT_TRUE(host.start(2, 44100, 16));
  }

  // One frame, checked to leave Kodi's state and error flags as they were.
  void frame(host::KodiHost& host)
  {
    const d3dgl::GlStateSnapshot before = d3dgl::GlStateSnapshot::save();
    host.render();
    EXPECT_EQ(d3dgl::differences(d3dgl::GlStateSnapshot::save(), before), "");
    EXPECT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  int live = 0;
};

// With the builders held, a frame that needs a new variant cannot have it: it must return at once
// (were it to wait, this test would never end), drawing nothing before any variant was ready.
TEST_F(VariantBuilding, FramesGoOnWithoutTheirVariant)
{
  d3dgl::setVariantsBuiltAhead(false);
  kodigl::Context kodi(kodigl::Profile::core, kodigl::Framebuffer::object, width, height);
  kodi.clear(cleared[0], cleared[1], cleared[2], cleared[3]);
  const std::vector<std::uint8_t> clearedRows = kodi.rows();
  host::KodiHost host(ORVANE_ADDON_DIR);
  start(host, 3);

  d3dgl::pauseProgramVariantBuilders(true);
  const int missesBefore = d3dgl::programVariantMisses();
  const int linksBefore = d3dgl::programsLinkedOutsideBuilders();
  frame(host);
  EXPECT_EQ(d3dgl::programVariantMisses(), missesBefore + 1);
  EXPECT_TRUE(kodi.rows() == clearedRows) << "a frame without any variant ready draws nothing";

  d3dgl::pauseProgramVariantBuilders(false);
  d3dgl::waitForProgramVariants();
  frame(host);
  EXPECT_FALSE(kodi.rows() == clearedRows) << "with none to go on with, the first variant draws as it is taken over";
  EXPECT_EQ(d3dgl::programVariantMisses(), missesBefore + 1);
  EXPECT_EQ(d3dgl::programsLinkedOutsideBuilders(), linksBefore)
    << "Kodi's thread loads the programs the builder linked, and links none itself";
  host.stop();
  host.destroy();
}

// The cross-fade progress of the latest scene constants the add-on wrote (transition.y).
float latestFadeProgress = -1.0f;
void keepFadeProgress(ID3D11Buffer*, const void* bytes, unsigned byteWidth)
{
  if (byteWidth != sizeof(Scene))
    return;
  Scene scene;
  std::memcpy(&scene, bytes, sizeof scene);
  latestFadeProgress = scene.transition[1];
}

// A change waits for the variants of its cross-fade and of the preset it ends on. Meanwhile the
// frames go on with the preset shown, by the add-on's own constants, so no draw goes without its
// variant; once the variants are ready the fade starts at its first step and lasts its 0.65 s.
TEST_F(VariantBuilding, AChangeWaitsForItsVariantsAndThenFadesInFull)
{
  d3dgl::setVariantsBuiltAhead(false);
  kodigl::Context kodi(kodigl::Profile::core, kodigl::Framebuffer::object, width, height);
  host::KodiHost host(ORVANE_ADDON_DIR);
  start(host, 3);
  frame(host);
  d3dgl::waitForProgramVariants();
  frame(host);
  const std::vector<std::uint8_t> klangarchiv = kodi.rows();
  d3dgl::setConstantBufferHook(keepFadeProgress);
  const int missesBefore = d3dgl::programVariantMisses();
  const auto step = std::chrono::milliseconds(40);

  d3dgl::pauseProgramVariantBuilders(true);
  host.loadPreset(5);
  for (int held = 0; held < 10; ++held)
  {
    host.advanceClock(step);
    frame(host);
    EXPECT_EQ(latestFadeProgress, 1.0f) << "no fade has started";
    EXPECT_TRUE(kodi.rows() == klangarchiv);
  }

  // The frames that take the finished variants over load a program each, and hold once more.
  d3dgl::pauseProgramVariantBuilders(false);
  d3dgl::waitForProgramVariants();
  for (int loading = 0; loading < 2; ++loading)
  {
    host.advanceClock(step);
    frame(host);
    EXPECT_EQ(latestFadeProgress, 1.0f);
  }
  int fadeFrames = 0;
  for (float last = 0.0f; last < 1.0f && fadeFrames < 100; ++fadeFrames)
  {
    host.advanceClock(step);
    frame(host);
    if (fadeFrames == 0)
    {
      EXPECT_NEAR(latestFadeProgress, 0.04f / 0.65f, 1e-4f) << "the fade starts at its first step";
    }
    if (fadeFrames == 8)
    {
      EXPECT_FALSE(kodi.rows() == klangarchiv) << "halfway through, Eclipse shows";
    }
    last = latestFadeProgress;
  }
  EXPECT_EQ(fadeFrames, 17) << "0.65 s in steps of 40 ms";
  EXPECT_EQ(d3dgl::programVariantMisses(), missesBefore);
  d3dgl::setConstantBufferHook(nullptr);
  host.stop();
  host.destroy();
}

// Variants are warmed in the state of the latest draw that wanted one, here the first frame's, with
// a variant that samples nothing and Kodi's textures on every unit. The builder warms the new
// variants with the textures their own draws bind all the same: warmed with Kodi's, the driver
// would compile their code again at their first draws, on Kodi's thread.
TEST_F(VariantBuilding, VariantsAreWarmedWithTheTexturesTheirOwnDrawsBind)
{
  d3dgl::setVariantsBuiltAhead(false);
  kodigl::Context kodi(kodigl::Profile::core, kodigl::Framebuffer::object, width, height);
  GLuint kodiTexture = 0;
  glGenTextures(1, &kodiTexture);
  for (int unit = 0; unit < d3dgl::GlStateSnapshot::textureUnits; ++unit)
  {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, kodiTexture);
  }
  glActiveTexture(GL_TEXTURE0);
  host::KodiHost host(ORVANE_ADDON_DIR);
  start(host, 0); // level lines: its full-screen variant samples no texture
  frame(host);
  d3dgl::waitForProgramVariants();
  frame(host);

  d3dgl::pauseProgramVariantBuilders(true);
  host.loadPreset(3);
  frame(host);
  d3dgl::pauseProgramVariantBuilders(false);
  d3dgl::waitForProgramVariants();

  const auto warmed = d3dgl::lastWarmedTextures();
  EXPECT_NE(warmed[0], 0u) << "the scene's variant samples the emblem on unit 0";
  EXPECT_NE(warmed[0], kodiTexture);
  for (int unit = 1; unit < d3dgl::GlStateSnapshot::textureUnits; ++unit)
    EXPECT_EQ(warmed[unit], 0u) << "unit " << unit << " is sampled by no variant";
  host.stop();
  host.destroy();
  glDeleteTextures(1, &kodiTexture);
}

// The driver compiles a draw's vertex stage for the context's profile (which sets how vertex
// colours are clamped) and for the layout of the vertices it reads, and each variant links a vertex
// stage of its own. Warmed in a context of another profile, or reading no vertices, the variant's
// vertex stage would be compiled again at its first draw on Kodi's thread: llvmpipe took 100 ms
// there after a change.
TEST_F(VariantBuilding, VariantsAreWarmedInKodisProfileReadingTheAddonsVertices)
{
  d3dgl::setVariantsBuiltAhead(false);
  for (kodigl::Profile profile : {kodigl::Profile::compatibility, kodigl::Profile::core})
  {
    kodigl::Context kodi(profile, kodigl::Framebuffer::object, width, height);
    GLint kodisProfile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &kodisProfile);
    host::KodiHost host(ORVANE_ADDON_DIR);
    start(host, 3);
    frame(host);
    d3dgl::waitForProgramVariants();

    const d3dgl::WarmedDraw warmed = d3dgl::lastWarmedDraw();
    EXPECT_EQ(warmed.profile, kodisProfile);
    std::multiset<int> components;
    for (const d3dgl::WarmedAttribute& attribute : warmed.attributes)
    {
      components.insert(attribute.components);
      EXPECT_EQ(attribute.type, GL_FLOAT) << "location " << attribute.location;
      EXPECT_EQ(attribute.stride, static_cast<int>(sizeof(Vertex))) << "location " << attribute.location;
    }
    // Position, colour and distance.
    EXPECT_EQ(components, (std::multiset<int>{2, 4, 1}));
    host.stop();
    host.destroy();
  }
}

// Without a context sharing Kodi's, the layer says so and builds each variant where it is drawn:
// no frame goes on without its variant.
TEST_F(VariantBuilding, WithoutASharingContextVariantsAreBuiltWhereTheyAreDrawn)
{
  kodigl::Context kodi(kodigl::Profile::core, kodigl::Framebuffer::object, width, height);
  kodi.clear(cleared[0], cleared[1], cleared[2], cleared[3]);
  const std::vector<std::uint8_t> clearedRows = kodi.rows();
  d3dgl::failCall("SharedContext");
  testing::internal::CaptureStderr();
  host::KodiHost host(ORVANE_ADDON_DIR);
  start(host, 3);
  const int missesBefore = d3dgl::programVariantMisses();
  frame(host);
  EXPECT_FALSE(kodi.rows() == clearedRows);
  host.loadPreset(5);
  frame(host);
  EXPECT_EQ(d3dgl::programVariantMisses(), missesBefore);
  host.stop();
  host.destroy();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "d3dgl: pixel shader variants are built where they are drawn: injected fault\n");
}

// Asked for at Init, the variants of the active preset and of the changes nearest it are ready
// by the time a change needs them: stepping to the next preset and back misses none.
TEST_F(VariantBuilding, TheNearestChangesAreBuiltAhead)
{
  kodigl::Context kodi(kodigl::Profile::compatibility, kodigl::Framebuffer::object, width, height);
  host::KodiHost host(ORVANE_ADDON_DIR);
  start(host, 1);
  frame(host);
  d3dgl::waitForPreparedProgramVariants();

  const int missesBefore = d3dgl::programVariantMisses();
  for (int preset : {2, 1, 0})
  {
    SCOPED_TRACE("to preset " + std::to_string(preset));
    host.loadPreset(preset);
    for (int step = 0; step < 25; ++step)
    {
      host.advanceClock(std::chrono::milliseconds(40));
      frame(host);
    }
  }
  EXPECT_EQ(d3dgl::programVariantMisses(), missesBefore);
  host.stop();
  host.destroy();
}

// Kodi stops the visualization while builds are queued, under way and held: the device ends at
// once, its builder with it, and nothing is left behind in Kodi's context.
TEST_F(VariantBuilding, StoppingWhileBuildsAreUnderWayLeavesNothing)
{
  kodigl::Context kodi(kodigl::Profile::core, kodigl::Framebuffer::pbuffer, width, height);
  for (bool held : {false, true})
  {
    SCOPED_TRACE(held ? "builders held" : "builders running");
    host::KodiHost host(ORVANE_ADDON_DIR);
    start(host, 4);
    d3dgl::pauseProgramVariantBuilders(held);
    frame(host);
    host.loadPreset(6);
    frame(host);
    host.stop();
    host.destroy();
    d3dgl::pauseProgramVariantBuilders(false);
    EXPECT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(d3dgl::liveObjects(), live);
  }
}

} // namespace
