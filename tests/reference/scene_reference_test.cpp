// Checks of the reference evaluation itself, against facts that hold whatever the scene does.
#include "reference/SceneReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using reference::EmblemImage;

Scene sceneOfMode(float mode, float width = 64.0f, float height = 48.0f)
{
  Scene inputs{};
  inputs.screen[0] = width;
  inputs.screen[1] = height;
  inputs.screen[2] = 4.0f;
  inputs.screen[3] = mode;
  inputs.audio[0] = 0.3f;
  inputs.audio[1] = 0.6f;
  inputs.audio[2] = 0.2f;
  inputs.audio[3] = 0.5f;
  inputs.transition[0] = mode;
  inputs.transition[1] = 1.0f;
  return inputs;
}

TEST(SceneReferenceSampler, FiltersBilinearlyAndClampsAtTheEdges)
{
  // 2x2: red, green / blue, white; alpha 255 everywhere.
  const std::vector<std::uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  const EmblemImage image{pixels.data(), 2, 2};
  struct Case
  {
    float u, v, r, g, b;
  };
  const Case cases[] = {
    {0.25f, 0.25f, 1.0f, 0.0f, 0.0f}, // texel centre: the texel itself
    {0.75f, 0.75f, 1.0f, 1.0f, 1.0f},
    {0.5f, 0.25f, 0.5f, 0.5f, 0.0f},  // halfway between the top two
    {0.5f, 0.5f, 0.5f, 0.5f, 0.5f},   // all four equally
    {-3.0f, 0.25f, 1.0f, 0.0f, 0.0f}, // clamped, never wrapped
    {0.25f, 7.0f, 0.0f, 0.0f, 1.0f},
    {0.1f, 0.1f, 1.0f, 0.0f, 0.0f}, // inside the outer half texel the edge texel holds
  };
  for (const Case& c : cases)
  {
    const reference::Rgba texel = reference::sampleEmblem(image, c.u, c.v);
    EXPECT_NEAR(texel.r, c.r, 1e-6f) << c.u << "," << c.v;
    EXPECT_NEAR(texel.g, c.g, 1e-6f) << c.u << "," << c.v;
    EXPECT_NEAR(texel.b, c.b, 1e-6f) << c.u << "," << c.v;
    EXPECT_FLOAT_EQ(texel.a, 1.0f);
  }
}

TEST(SceneReferenceLines, ProfilesHaveTheirStatedShape)
{
  EXPECT_FLOAT_EQ(reference::softProfile(0.0f), 1.0f);
  EXPECT_LT(reference::softProfile(32.0f), 1e-4f);
  EXPECT_FLOAT_EQ(reference::coreProfile(0.65f, 0.2f), 1.0f);
  // Beyond the antialiased edge (at least 0.65 pixels) only the halo remains.
  EXPECT_NEAR(reference::coreProfile(1.3f, 0.2f), 0.15f * std::exp(-1.3f * 1.3f * 0.1f), 1e-6f);
  // A steeper ribbon widens the edge.
  EXPECT_GT(reference::coreProfile(1.3f, 2.0f), reference::coreProfile(1.3f, 0.2f));
  // The vertex alpha picks the profile; 0.5 itself takes the core one.
  EXPECT_FLOAT_EQ(reference::lineAlpha(5.0f, 0.72f, 1.0f), reference::softProfile(5.0f) * 0.72f);
  EXPECT_FLOAT_EQ(reference::lineAlpha(5.0f, 0.5f, 1.0f), reference::coreProfile(5.0f, 1.0f) * 0.5f);
  EXPECT_FLOAT_EQ(reference::lineAlpha(-5.0f, 0.4f, 1.0f), reference::lineAlpha(5.0f, 0.4f, 1.0f));
}

TEST(SceneReferenceQuad, ModeZeroShowsTheQuadColourAndUnknownModesTheBackground)
{
  const EmblemImage none;
  const reference::Rgba flat{0.1f, 0.2f, 0.3f, 1.0f};
  const reference::Rgba shown = reference::quadPixel(sceneOfMode(0.0f), none, 3, 4, flat);
  EXPECT_EQ(shown.r, flat.r);
  EXPECT_EQ(shown.b, flat.b);

  // A one-pixel area puts the pixel centre on the scene's origin, where the background peaks.
  Scene unknown = sceneOfMode(9.0f, 1.0f, 1.0f);
  const reference::Rgba centre = reference::quadPixel(unknown, none, 0, 0, flat);
  EXPECT_NEAR(centre.r, 0.026f, 1e-6f);
  EXPECT_NEAR(centre.g, 0.036f, 1e-6f);
  EXPECT_NEAR(centre.b, 0.057f, 1e-6f);
  EXPECT_EQ(centre.a, 1.0f);
}

TEST(SceneReferenceQuad, CrossFadeEasesFromTheOldSceneOnlyBetweenScenes)
{
  const EmblemImage none;
  const int px = 40, py = 20;
  const float newScene = reference::quadPixel(sceneOfMode(5.0f), none, px, py, {}).r;
  const float oldScene = reference::quadPixel(sceneOfMode(2.0f), none, px, py, {}).r;
  ASSERT_NE(newScene, oldScene);

  struct Case
  {
    float previous, mix, expected;
  };
  const Case cases[] = {
    {2.0f, 1.0f, newScene},                     // fade over
    {2.0f, 0.0f, oldScene},                     // fade starting
    {2.0f, 0.5f, 0.5f * (oldScene + newScene)}, // smoothstep(0.5) is an even blend
    {2.0f, 0.25f, oldScene + 0.15625f * (newScene - oldScene)},
    {0.0f, 0.5f, newScene}, // from the lines: shown at once
  };
  for (const Case& c : cases)
  {
    Scene fading = sceneOfMode(5.0f);
    fading.transition[0] = c.previous;
    fading.transition[1] = c.mix;
    EXPECT_NEAR(reference::quadPixel(fading, none, px, py, {}).r, c.expected, 1e-6f)
      << "from " << c.previous << " at " << c.mix;
  }
}

TEST(SceneReferenceWordmark, TheBoxEdgeIsSampledAndJustOutsideIsNot)
{
  const std::vector<std::uint8_t> white(4 * 4 * 4, 255);
  const EmblemImage lit{white.data(), 4, 4};
  const EmblemImage none;
  const Scene inputs = sceneOfMode(6.0f);
  const float intensity = 0.36f + 0.12f * inputs.audio[1];
  // gravity draws the lettering 2 * 0.13 wide around the origin.
  const float edge = 0.13f;
  const float outside = edge + 1e-6f;
  const auto lettering = [&](float x)
  { return reference::sceneColor(6, x, 0.0f, inputs, lit).g - reference::sceneColor(6, x, 0.0f, inputs, none).g; };
  EXPECT_NEAR(lettering(edge), intensity, 1e-6f);
  EXPECT_EQ(lettering(outside), 0.0f);
}
} // namespace
