// Init, DeInit and destruction through the host, with the platform's census of live objects.
#include "Harness.h"
#include "support/BadIcons.h"
#include "support/InitFaults.h"
#include "support/KodiGl.h"
#include "support/Leftovers.h"

namespace
{
const std::string initLine96x54 = "Orvane-Visuals: native Direct3D renderer initialized at 96x54";

class Lifecycle : public ::testing::Test
{
protected:
  void SetUp() override
  {
    d3dgl::clearFaults();
    leftovers.reset();
  }
  void TearDown() override { d3dgl::clearFaults(); }

  // Everything the add-on made is gone, and COM was ended exactly as often as it was started.
  void expectNothingLeft() { EXPECT_EQ(leftovers.text(), ""); }

  Leftovers leftovers;
};

// Kodi hands no device on Linux: the add-on then draws through the OpenGL context current on the
// calling thread. With none current, Init fails with one line saying so and makes nothing.
TEST_F(Lifecycle, NullDeviceWithoutACurrentContextFailsWithOneLine)
{
  kodigl::releaseCurrent();
  {
    const int comStarts = d3dgl::comCounts().initializeSucceeded;
    host::KodiHost host(ORVANE_ADDON_DIR);
    host::InstanceProperties properties;
    properties.width = 96;
    properties.height = 54;
    ASSERT_EQ(host.create(properties), ADDON_STATUS_OK);
    EXPECT_FALSE(host.start(2, 44100, 16));
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0].level, ADDON_LOG_ERROR);
    EXPECT_EQ(host.log[0].text,
              "Orvane-Visuals: cannot draw through Kodi's OpenGL context: no OpenGL context is current on this thread");
    host.render();
    host.stop();
    EXPECT_EQ(host.log.size(), 1u);
    EXPECT_EQ(d3dgl::comCounts().initializeSucceeded, comStarts);
  }
  expectNothingLeft();
}

// The host's own render target leaves its headless context current on this thread; a null device
// must not end up drawing through that.
TEST_F(Lifecycle, NullDeviceNeverDrawsThroughTheHostsHeadlessContext)
{
  {
    Harness harness;
    host::InstanceProperties properties;
    properties.width = 96;
    properties.height = 54;
    ASSERT_EQ(harness.host.create(properties), ADDON_STATUS_OK);
    harness.target.clear(0.25f, 0.5f, 0.75f, 1.0f);
    const host::Image before = harness.target.read();
    EXPECT_FALSE(harness.host.start(2, 44100, 16));
    ASSERT_EQ(harness.host.log.size(), 1u);
    EXPECT_EQ(harness.host.log[0].text, "Orvane-Visuals: cannot draw through Kodi's OpenGL context: the current "
                                        "OpenGL context is a headless Direct3D device's own, not the host's");
    harness.host.render();
    EXPECT_EQ(harness.target.read().rgba, before.rgba);
    harness.host.stop();
  }
  expectNothingLeft();
}

TEST_F(Lifecycle, InitLogsItsLineAndDeInitReleasesEverything)
{
  {
    Harness harness;
    const Leftovers besideTheTarget;
    harness.create();
    ASSERT_TRUE(harness.host.start(2, 44100, 16));
    ASSERT_EQ(harness.host.log.size(), 1u);
    EXPECT_EQ(harness.host.log[0].level, ADDON_LOG_INFO);
    EXPECT_EQ(harness.host.log[0].text, initLine96x54);
    harness.host.render();
    harness.host.stop();
    EXPECT_EQ(besideTheTarget.text(), "");

    // A second span creates everything afresh and draws again.
    ASSERT_TRUE(harness.host.start(2, 44100, 16));
    EXPECT_EQ(harness.host.log.size(), 2u);
    harness.host.render();
    harness.host.stop();
  }
  expectNothingLeft();
}

TEST_F(Lifecycle, DestructionWithoutDeInitReleasesEverything)
{
  {
    Harness harness;
    harness.create();
    ASSERT_TRUE(harness.host.start(2, 44100, 16));
    harness.host.render();
    harness.host.destroy();
  }
  expectNothingLeft();
}

TEST_F(Lifecycle, PersistedPresetIsReadAtInit)
{
  struct Case
  {
    const char* what;
    bool stored;
    int persisted;
    int setBeforeInit; // -1: no setting change before Init
    int expected;
  };
  const Case cases[] = {
    {"missing", false, 0, -1, 0},
    {"valid", true, 4, -1, 4},
    {"too large", true, 9, -1, 0},
    {"negative", true, -3, -1, 0},
    {"invalid keeps a change", true, 9, 5, 5},
    {"valid wins over a change", true, 6, 2, 6},
  };
  for (const Case& c : cases)
  {
    Harness harness;
    if (c.stored)
      harness.host.settings["preset"] = c.persisted;
    harness.create();
    if (c.setBeforeInit >= 0)
      harness.host.changeSetting("preset", c.setBeforeInit);
    ASSERT_TRUE(harness.host.start(2, 44100, 16)) << c.what;
    EXPECT_EQ(harness.host.activePreset(), c.expected) << c.what;
    EXPECT_EQ(harness.host.settingWrites, 0) << c.what;
    harness.host.stop();
  }
  expectNothingLeft();
}

TEST_F(Lifecycle, EmptyDrawingAreaInitialisesButNeverDraws)
{
  struct Case
  {
    int width;
    int height;
  };
  for (const Case& c : {Case{0, 0}, Case{-5, 10}, Case{10, -5}, Case{10, 0}})
  {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(size);
    Harness harness;
    harness.createWithArea(0, 0, c.width, c.height);
    ASSERT_TRUE(harness.host.start(2, 44100, 16));
    EXPECT_EQ(harness.host.log.back().text, "Orvane-Visuals: native Direct3D renderer initialized at " + size);
    d3dgl::startJournal();
    harness.host.render();
    EXPECT_TRUE(d3dgl::stopJournal().empty());
    harness.host.stop();
  }
  expectNothingLeft();
}

// Each creation step of Init failing in turn: Init is false, nothing is logged, what the
// earlier steps made stays until DeInit, a frame in the half-initialised state draws nothing
// and touches no state, and DeInit leaves nothing behind.
TEST_F(Lifecycle, EveryFailingStepOfInitIsCleanedUp)
{
  auto shaders = []
  {
    return d3dgl::liveObjects("ID3D11VertexShader") + d3dgl::liveObjects("ID3D11PixelShader") +
           d3dgl::liveObjects("ID3D11InputLayout");
  };
  for (const InitFault& c : initFaults)
  {
    SCOPED_TRACE(std::string(c.operation) + " #" + std::to_string(c.occurrence));
    Harness harness;
    const int buffersBefore = d3dgl::liveObjects("ID3D11Buffer");
    harness.create();
    d3dgl::failCall(c.operation, c.occurrence);
    EXPECT_FALSE(harness.host.start(2, 44100, 16));
    EXPECT_EQ(harness.host.log.empty(), !c.logged);
    d3dgl::clearFaults();
    EXPECT_EQ(shaders(), c.shadersLeft);
    EXPECT_EQ(d3dgl::liveObjects("ID3D11Buffer") - buffersBefore, c.buffersLeft);
    EXPECT_EQ(d3dgl::liveObjects("ID3D11ShaderResourceView"), c.viewsLeft);
    EXPECT_EQ(d3dgl::liveObjects("ID3D11Texture2D"), c.viewsLeft + 2); // besides the target and its read-back copy

    harness.target.clear(0.25f, 0.5f, 0.75f, 1.0f);
    const host::Image before = harness.target.read();
    d3dgl::startJournal();
    harness.host.render();
    const std::vector<std::string> calls = d3dgl::stopJournal();
    EXPECT_TRUE(calls.empty()) << calls.size() << " context calls, first " << calls.front();
    EXPECT_EQ(harness.target.read().rgba, before.rgba);
    harness.host.stop();
    EXPECT_EQ(shaders(), 0);
    EXPECT_EQ(d3dgl::liveObjects("ID3D11Buffer"), buffersBefore);
  }
  expectNothingLeft();
}

TEST_F(Lifecycle, CompilationFailureIsLogged)
{
  {
    Harness harness;
    harness.create();
    d3dgl::failCall("D3DCompile");
    EXPECT_FALSE(harness.host.start(2, 44100, 16));
    ASSERT_GE(harness.host.log.size(), 1u);
    EXPECT_EQ(harness.host.log[0].level, ADDON_LOG_ERROR);
    EXPECT_EQ(harness.host.log[0].text, "Orvane-Visuals: shader compilation failed (80004005)");
    for (const host::LogLine& line : harness.host.log)
      EXPECT_EQ(line.level, ADDON_LOG_ERROR);
    harness.host.stop();
  }
  expectNothingLeft();
}

TEST_F(Lifecycle, BadIconMakesInitFailWithoutALogLine)
{
  for (const badicons::BadIcon& icon : badicons::badIcons())
  {
    SCOPED_TRACE(icon.name);
    const badicons::IconPackage package(icon.name, icon.present ? &icon.bytes : nullptr);
    Harness harness;
    harness.host.addonPath = package.path();
    harness.create();
    EXPECT_FALSE(harness.host.start(2, 44100, 16));
    EXPECT_TRUE(harness.host.log.empty());
    harness.host.render();
    harness.host.stop();
  }
  expectNothingLeft();
}

} // namespace
