// Whole frames drawn by the add-on through the host, compared at probe pixels with an
// independent evaluation of the scene formulas for the constants the add-on uploaded.
#include <cmath>
#include <vector>

#include <png.h>

#include "Harness.h"
#include "reference/SceneReference.h"
#include "support/SceneUploads.h"

namespace
{
// Renders frames through the host, reads the target back and compares probe pixels with colours
// computed on the CPU from the scene constants last uploaded. Since the expected colours follow
// whatever was uploaded, a wrong constant could pass the pixel check, so the tests assert the
// preset, fade and offset fields separately. The fixture supplies the decoded icon and the upload
// observer, and each test builds its own harness. Other tests check what must stay untouched:
// pixels outside the drawing area, and the target after a failed map.
constexpr float quadColour[4] = {0.018f, 0.027f, 0.052f, 1.0f};

struct Emblem
{
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
  // The pointer passed on is rgba's own storage, valid only until rgba is resized or destroyed.
  reference::EmblemImage image() const { return {rgba.data(), width, height}; }
};

// Either failure returns an empty rgba, which the fixture checks. Width and height may already be
// set when the second read fails, so they do not tell success.
Emblem loadIcon()
{
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  const std::string path = std::string(ORVANE_ADDON_DIR) + "/resources/icon.png";
  Emblem emblem;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return emblem;
  // The format must be set between the two libpng calls: it makes the read convert to four 8-bit
  // channels, and PNG_IMAGE_SIZE below is computed from it.
  image.format = PNG_FORMAT_RGBA;
  emblem.width = static_cast<int>(image.width);
  emblem.height = static_cast<int>(image.height);
  emblem.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, emblem.rgba.data(), 0, nullptr))
    emblem.rgba.clear();
  return emblem;
}

// A bass-and-mids test tone, so the levels, the transient and the memory are not all zero.
void feedAudio(host::KodiHost& host, int blocks)
{
  std::vector<float> block(2048);
  // The phase runs on across calls and tests, so the tone has no jump between blocks. The samples
  // therefore depend on what ran earlier in the process, and tests must not expect exact levels.
  static int phase = 0;
  for (int b = 0; b < blocks; ++b)
  {
    for (size_t i = 0; i < block.size() / 2; ++i, ++phase)
    {
      const float t = static_cast<float>(phase) / 44100.0f;
      const float v =
        0.3f * std::sin(2.0f * 3.14159265f * 90.0f * t) + 0.15f * std::sin(2.0f * 3.14159265f * 900.0f * t);
      block[2 * i] = v;
      block[2 * i + 1] = v;
    }
    host.audioData(block.data(), block.size());
  }
}

// Clamps, then rounds to the nearest step as an 8-bit target does: 0.018 gives 4.59 and so 5, and
// 1.2 gives 255.
int toByte(float value)
{
  return static_cast<int>(std::lround(std::min(std::max(value, 0.0f), 1.0f) * 255.0f));
}

// Compares a grid of probe pixels of the drawing area with the reference; returns the count checked.
int expectMatchesReference(const host::Image& frame, const Scene& scene, const Emblem& emblem, int areaX, int areaY,
                           int areaWidth, int areaHeight)
{
  const reference::Rgba background = {quadColour[0], quadColour[1], quadColour[2], quadColour[3]};
  int checked = 0;
  for (int gy = 0; gy < 9; ++gy)
    for (int gx = 0; gx < 13; ++gx)
    {
      // The 13 by 9 grid stays one pixel inside the area's edges: for 240x135 at the origin, px
      // runs from 1 to 238 and py from 1 to 133.
      const int px = areaX + 1 + (areaWidth - 3) * gx / 12;
      const int py = areaY + 1 + (areaHeight - 3) * gy / 8;
      // The probe position includes the area's offset, so the reference and the read-back use the
      // same target coordinates.
      const reference::Rgba expected = reference::quadPixel(scene, emblem.image(), px, py, background);
      const std::uint8_t* actual = frame.pixel(px, py);
      // Within 2/255 plus the rounding of llvmpipe's bilinear weights inside the lettering.
      EXPECT_NEAR(actual[0], toByte(expected.r), 3) << "red at " << px << "," << py;
      EXPECT_NEAR(actual[1], toByte(expected.g), 3) << "green at " << px << "," << py;
      EXPECT_NEAR(actual[2], toByte(expected.b), 3) << "blue at " << px << "," << py;
      ++checked;
    }
  return checked;
}

class Frames : public ::testing::Test
{
protected:
  // A fatal failure here keeps the test body from running, so no test compares against a missing
  // emblem.
  void SetUp() override { ASSERT_FALSE(emblem.rgba.empty()); }
  Emblem emblem = loadIcon();
  SceneUploads uploads;
};

TEST_F(Frames, EveryScenePresetMatchesItsFormulas)
{
  for (int preset = 1; preset <= 6; ++preset)
  {
    SCOPED_TRACE("preset " + std::to_string(preset));
    Harness harness(240, 135);
    harness.host.settings["preset"] = preset;
    harness.create();
    ASSERT_TRUE(harness.host.start(2, 44100, 16));
    for (int frame = 0; frame < 4; ++frame)
    {
      feedAudio(harness.host, 3);
      harness.host.render();
    }
    const Scene scene = uploads.expectLast();
    EXPECT_EQ(scene.screen[3], static_cast<float>(preset));
    EXPECT_EQ(scene.transition[1], 1.0f);
    // Guards against a silent scene, which would leave the audio terms of the formulas untested.
    EXPECT_GT(scene.audio[0], 0.0f);
    expectMatchesReference(harness.target.read(), scene, emblem, 0, 0, 240, 135);
    harness.host.stop();
  }
}

TEST_F(Frames, PresetZeroShowsTheFlatColourAndTheLines)
{
  // No preset is set, so this test relies on the default being preset 0.
  Harness harness(240, 136);
  harness.create();
  ASSERT_TRUE(harness.host.start(2, 44100, 16));
  feedAudio(harness.host, 3);
  harness.host.render();
  const host::Image frame = harness.target.read();

  // Far above and below every line: the quad's own colour.
  for (int x : {0, 60, 239})
    for (int y : {0, 135})
    {
      EXPECT_EQ(frame.pixel(x, y)[0], toByte(quadColour[0]));
      EXPECT_EQ(frame.pixel(x, y)[1], toByte(quadColour[1]));
      EXPECT_EQ(frame.pixel(x, y)[2], toByte(quadColour[2]));
    }
  // The sky-blue zero-reference line runs through the middle rows.
  const std::uint8_t* middle = frame.pixel(120, 67);
  // The quad's own blue is only 13 (0.052 * 255 = 13.26), so a value above 100 must come from
  // something drawn over it.
  EXPECT_GT(middle[2], 100);
  harness.host.stop();
}

TEST_F(Frames, ChangesBetweenScenesCrossFadeAndChangesOfPresetZeroAreImmediate)
{
  Harness harness(192, 108);
  harness.host.settings["preset"] = 1;
  harness.create();
  ASSERT_TRUE(harness.host.start(2, 44100, 16));
  harness.host.render();

  ASSERT_TRUE(harness.host.loadPreset(4));
  harness.host.render();
  Scene scene = uploads.expectLast();
  EXPECT_EQ(scene.screen[3], 4.0f);
  // While a fade runs, screen[3] holds the new preset and transition[0] the one being left; a
  // progress of 1 means settled.
  EXPECT_EQ(scene.transition[0], 1.0f);
  EXPECT_GT(scene.transition[1], 0.0f);
  EXPECT_LT(scene.transition[1], 1.0f);
  expectMatchesReference(harness.target.read(), scene, emblem, 0, 0, 192, 108);

  // To preset 0: the flat background at once, though the fade still runs.
  ASSERT_TRUE(harness.host.loadPreset(0));
  harness.host.render();
  scene = uploads.expectLast();
  EXPECT_LT(scene.transition[1], 1.0f);
  const host::Image flat = harness.target.read();
  // The corner is away from the lines, so it shows the background; a blend with the old scene
  // could change it.
  EXPECT_EQ(flat.pixel(3, 3)[2], toByte(quadColour[2]));

  // From preset 0: the new scene at once.
  ASSERT_TRUE(harness.host.loadPreset(3));
  harness.host.render();
  scene = uploads.expectLast();
  EXPECT_EQ(scene.transition[0], 0.0f);
  expectMatchesReference(harness.target.read(), scene, emblem, 0, 0, 192, 108);
  harness.host.stop();
}

TEST_F(Frames, AnOffsetDrawingAreaIsDrawnOnlyThereWithTheSceneCentred)
{
  constexpr int x = 40, y = 30, width = 96, height = 54;
  Harness harness(200, 120);
  harness.host.settings["preset"] = 5;
  harness.createWithArea(x, y, width, height);
  // Full green marks every pixel before the frame, so drawing outside the area shows up as a green
  // value below 255.
  harness.target.clear(0.0f, 1.0f, 0.0f, 1.0f);
  ASSERT_TRUE(harness.host.start(2, 44100, 16));
  harness.host.render();
  const host::Image frame = harness.target.read();
  const Scene scene = uploads.expectLast();
  EXPECT_EQ(scene.transition[2], static_cast<float>(x));
  EXPECT_EQ(scene.transition[3], static_cast<float>(y));

  for (int py = 0; py < frame.height; ++py)
    for (int px = 0; px < frame.width; ++px)
    {
      const bool inside = px >= x && px < x + width && py >= y && py < y + height;
      if (!inside)
      {
        // Fatal on purpose: 18816 of the 24000 pixels lie outside the area, and one stray draw
        // could otherwise report thousands of failures.
        ASSERT_EQ(frame.pixel(px, py)[1], 255) << px << "," << py;
      }
    }
  expectMatchesReference(frame, scene, emblem, x, y, width, height);
  harness.host.stop();
}

// With an odd width and height the centre pixel sits exactly on the scene's origin, where the
// angle around it is undefined unless guarded: Resonance takes it there at every level, Liquid
// Emblem while every level is zero.
TEST_F(Frames, TheCentrePixelOfAnOddAreaTakesTheGuardedAngle)
{
  for (const int preset : {1, 2})
  {
    SCOPED_TRACE("preset " + std::to_string(preset));
    Harness harness(33, 19);
    harness.host.settings["preset"] = preset;
    harness.create();
    ASSERT_TRUE(harness.host.start(2, 44100, 16));
    if (preset == 1)
      feedAudio(harness.host, 3);
    harness.host.render();
    const Scene scene = uploads.expectLast();
    // Pixel (16, 9) has its centre at (16.5, 9.5), exactly half of 33x19.
    const reference::Rgba expected = reference::quadPixel(scene, emblem.image(), 16, 9, {});
    const host::Image frame = harness.target.read();
    const std::uint8_t* centre = frame.pixel(16, 9);
    EXPECT_NEAR(centre[0], toByte(expected.r), 1);
    EXPECT_NEAR(centre[1], toByte(expected.g), 1);
    EXPECT_NEAR(centre[2], toByte(expected.b), 1);
    harness.host.stop();
  }
}

// Fails the first and then the second Map of a frame. The journal shows how far the frame got: the
// first buffer is unmapped before the second is mapped, and after either failure no further call
// follows, so nothing is bound or drawn.
TEST_F(Frames, AFailedMapSkipsTheFrameBeforeAnyStateIsTouched)
{
  for (int occurrence : {1, 2})
  {
    Harness harness(64, 36);
    harness.host.settings["preset"] = 2;
    harness.create();
    ASSERT_TRUE(harness.host.start(2, 44100, 16));
    harness.target.clear(0.5f, 0.5f, 0.5f, 1.0f);
    const host::Image before = harness.target.read();
    d3dgl::failCall("Map", occurrence);
    // Recording starts only now, so the calls of setup, clear and read-back stay out of the
    // expected list.
    d3dgl::startJournal();
    harness.host.render();
    const std::vector<std::string> calls = d3dgl::stopJournal();
    const std::vector<std::string> expected =
      occurrence == 1 ? std::vector<std::string>{"Map"} : std::vector<std::string>{"Map", "Unmap", "Map"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(harness.target.read().rgba, before.rgba);
    // Faults outlive the harness, so they are cleared before stop and before the next round arms
    // its own.
    d3dgl::clearFaults();
    harness.host.stop();
  }
}

} // namespace
