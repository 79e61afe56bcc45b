/*
 * Checks the ribbon geometry by building one line, turning its clip positions back into pixels and
 * comparing them with fixed numbers or with a plain evaluation of the same curve. Vertices come in
 * pairs, one pair per sample: the edge with positive distance first, then the one with negative
 * distance, so sample i sits at 2 * i and 2 * i + 1. The helpers rely on that order, and the
 * midpoint of a pair gives back the centre line. Index -1 is the flat zero-reference line, while 0
 * to 2 are the level lines that the tables of gains and weights cover.
 */
#include "geometry/Ribbon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr float pi = 3.1415927f;
// Share of the drawing height by which each level line swings at level 1, before the wave and
// envelope scale it.
constexpr float gains[3] = {0.2f, 0.16f, 0.12f};
// Strength of the third sine for each line; index 0 has none, so its wave is the sum of two sines.
constexpr float weights[3] = {0.0f, 0.1f, 0.25f};
constexpr float someColour[3] = {0.94f, 0.69f, 0.78f};

struct Pixel
{
  float x;
  float y;
};

// Undoes the clip mapping, with y flipped: clip y 1 is pixel row 0 and clip y -1 is the full
// height.
Pixel toPixels(const Vertex& v, int width, int height)
{
  return {(v.pos[0] + 1.0f) * 0.5f * static_cast<float>(width), (1.0f - v.pos[1]) * 0.5f * static_cast<float>(height)};
}

// The wave and envelope written out term by term, one sinf each.
float wave(int index, float u, float elapsedSeconds)
{
  const float s = 0.23f * elapsedSeconds;
  const float phi = 0.8f * static_cast<float>(index);
  return std::sin(11.0f * u - s + phi) + 0.32f * std::sin(19.0f * u + 0.7f * s + 1.4f * phi) +
         weights[index] * std::sin(37.0f * u - 1.3f * s + phi);
}

// Rises from 0.55 at both ends (sine 0) to 1 at u = 0.5 (sine 1), so the line still moves at the
// borders.
float envelope(float u)
{
  const float e = std::sin(pi * u);
  return 0.55f + 0.45f * (e * e);
}

float centre(int index, float u, float level, int height, float elapsedSeconds)
{
  const float h = static_cast<float>(height);
  // Pixel y grows downwards, so a positive wave is subtracted to lift the line above the middle.
  return h / 2.0f - gains[index] * h * level * envelope(u) * wave(index, u, elapsedSeconds);
}

// Every edge vertex of a level line by the plain evaluation: twelve sinf per sample.
std::vector<Vertex> directRibbon(int index, float level, int width, int height, float elapsedSeconds)
{
  const int samples = std::clamp(width, 320, 8192);
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  std::vector<Vertex> vertices;
  // Both ends are included, which gives samples + 1 pairs.
  for (int i = 0; i <= samples; ++i)
  {
    const float t = static_cast<float>(i) / static_cast<float>(samples);
    const float x = t * w;
    const float y = centre(index, t, level, height, elapsedSeconds);
    // Slope in pixels per pixel by central difference: the two points lie 0.001 apart in t, which
    // is 0.001 * w pixels. At the ends one of them falls just outside 0 to 1, where the formulas
    // still hold.
    const float m = (centre(index, t + 0.0005f, level, height, elapsedSeconds) -
                     centre(index, t - 0.0005f, level, height, elapsedSeconds)) /
                    (0.001f * w);
    const float length = std::sqrt(1.0f + m * m);
    // The tangent is (1, m), so (-m, 1) is at right angles to it; dividing by the length keeps the
    // edges 32 pixels from the centre on steep stretches too.
    const float nx = -m / length;
    const float ny = 1.0f / length;
    for (const float side : {32.0f, -32.0f})
      vertices.push_back({{2.0f * (x + side * nx) / w - 1.0f, 1.0f - 2.0f * (y + side * ny) / h}, {0, 0, 0, 0}, side});
  }
  return vertices;
}

struct Ribbon
{
  std::vector<Vertex> vertices;
  std::vector<Range> ranges;
};

Ribbon build(int index, float level, int width, int height, float elapsedSeconds)
{
  Ribbon ribbon;
  geometry::appendRibbon(ribbon.vertices, ribbon.ranges, index, level, someColour, 0.72f, width, height,
                         elapsedSeconds);
  return ribbon;
}

// The two edges lie equally far from the centre on opposite sides, so averaging them cancels the
// normal, whatever the slope.
Pixel centreOfSample(const Ribbon& ribbon, int sample, int width, int height)
{
  const Pixel a = toPixels(ribbon.vertices[2 * sample], width, height);
  const Pixel b = toPixels(ribbon.vertices[2 * sample + 1], width, height);
  return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
}

TEST(Ribbon, SampleCountFollowsTheWidthWithinItsClamp)
{
  // Samples are the width clamped to 320 to 8192, with two vertices for each sample and one extra
  // pair for the far end: width 200 gives 2 * 321 = 642 vertices.
  const struct
  {
    int width;
    int samples;
  } cases[] = {{1, 320}, {200, 320}, {320, 320}, {321, 321}, {1920, 1920}, {8192, 8192}, {10000, 8192}};
  for (const auto& c : cases)
  {
    for (const int index : {-1, 0, 2})
    {
      SCOPED_TRACE(testing::Message() << "width " << c.width << " index " << index);
      const Ribbon ribbon = build(index, 0.5f, c.width, 1080, 3.0f);
      ASSERT_EQ(ribbon.vertices.size(), static_cast<std::size_t>(2 * (c.samples + 1)));
      ASSERT_EQ(ribbon.ranges.size(), 1u);
      EXPECT_EQ(ribbon.ranges[0].first, 0u);
      EXPECT_EQ(ribbon.ranges[0].count, ribbon.vertices.size());
      // The line spans the whole width: the first sample at x = 0 and the last at x = W.
      EXPECT_NEAR(centreOfSample(ribbon, 0, c.width, 1080).x, 0.0f, 2e-3f);
      EXPECT_NEAR(centreOfSample(ribbon, c.samples, c.width, 1080).x, static_cast<float>(c.width), 2e-3f);
    }
  }
}

TEST(Ribbon, NarrowAreaIsSampledFinerThanAPixel)
{
  // 320 steps over 200 pixels are 200 / 320 = 0.625 pixels each.
  const Ribbon ribbon = build(-1, 0.0f, 200, 100, 0.0f);
  ASSERT_EQ(ribbon.vertices.size(), 642u);
  for (int i = 0; i <= 320; ++i)
    EXPECT_NEAR(centreOfSample(ribbon, i, 200, 100).x, 0.625f * static_cast<float>(i), 1e-4f) << "sample " << i;
}

TEST(Ribbon, ZeroReferenceLineIsThinFlatAndIgnoresLevel)
{
  const Ribbon ribbon = build(-1, 0.9f, 1920, 1080, 77.0f);
  ASSERT_EQ(ribbon.vertices.size(), 3842u);
  for (std::size_t i = 0; i < ribbon.vertices.size(); i += 2)
  {
    const Vertex& a = ribbon.vertices[i];
    const Vertex& b = ribbon.vertices[i + 1];
    // The middle is 1080 / 2 = 540 and the half width 3, hence rows 543 and 537; in clip space 1 -
    // 2 * 543 / 1080 is about -0.00556.
    ASSERT_FLOAT_EQ(toPixels(a, 1920, 1080).y, 543.0f) << "sample " << i / 2;
    ASSERT_FLOAT_EQ(toPixels(b, 1920, 1080).y, 537.0f) << "sample " << i / 2;
    ASSERT_NEAR(a.pos[1], -0.00556f, 1e-5f);
    ASSERT_NEAR(b.pos[1], 0.00556f, 1e-5f);
    // A flat line has a vertical normal, so both edges share the same x.
    ASSERT_EQ(a.pos[0], b.pos[0]);
    ASSERT_EQ(a.distance, 3.0f);
    ASSERT_EQ(b.distance, -3.0f);
    ASSERT_EQ(a.color[3], 0.72f);
    ASSERT_EQ(b.color[0], someColour[0]);
  }
}

TEST(Ribbon, LevelZeroLiesFlatAtHalfHeightWhateverTheTime)
{
  for (const int index : {0, 1, 2})
    for (const float time : {0.0f, 1.7f, 10000.0f})
    {
      SCOPED_TRACE(testing::Message() << "index " << index << " time " << time);
      const Ribbon ribbon = build(index, 0.0f, 1280, 720, time);
      for (std::size_t i = 0; i < ribbon.vertices.size(); i += 2)
      {
        // Level 0 removes the wave from height and slope alike, which leaves 720 / 2 = 360 with
        // the edges straight above and below.
        ASSERT_FLOAT_EQ(toPixels(ribbon.vertices[i], 1280, 720).y, 360.0f + 32.0f);
        ASSERT_FLOAT_EQ(toPixels(ribbon.vertices[i + 1], 1280, 720).y, 360.0f - 32.0f);
        ASSERT_EQ(ribbon.vertices[i].distance, 32.0f);
        ASSERT_EQ(ribbon.vertices[i + 1].distance, -32.0f);
      }
    }
}

TEST(Ribbon, KnownCentresAtTimeZero)
{
  const Ribbon bass = build(0, 1.0f, 1920, 1000, 0.0f);
  const Ribbon mids = build(1, 1.0f, 1920, 1000, 0.0f);
  EXPECT_NEAR(centreOfSample(bass, 0, 1920, 1000).y, 500.0f, 1e-3f);
  // Halfway, the envelope is 1 and the wave is sin(5.5) + 0.32 * sin(9.5), about -0.7296, so the
  // centre is 500 + 200 * 0.7296 = 645.92.
  EXPECT_NEAR(centreOfSample(bass, 960, 1920, 1000).y, 645.92f, 0.01f);
  // At u = 0 the phase 0.8 alone gives 1.1 * sin(0.8) + 0.32 * sin(1.12), about 1.0771; times 160
  // and the envelope's 0.55 that is 94.79 above the middle.
  EXPECT_NEAR(centreOfSample(mids, 0, 1920, 1000).y, 405.21f, 0.01f);
}

TEST(Ribbon, EnvelopeIsLowAtTheEndsAndFullInTheMiddle)
{
  const int width = 1000;
  const int height = 1000;
  const float time = 4.2f; // a time at which the wave is well away from zero at all three points
  for (const int index : {0, 1, 2})
  {
    const Ribbon ribbon = build(index, 1.0f, width, height, time);
    // Divides the measured offset by gain, height and wave, which leaves the envelope. Width 1000
    // gives 1000 samples, so sample 500 is exactly t = 0.5.
    const auto envelopeAt = [&](int sample, float t)
    {
      const float offset = 500.0f - centreOfSample(ribbon, sample, width, height).y;
      return offset / (gains[index] * static_cast<float>(height) * wave(index, t, time));
    };
    EXPECT_NEAR(envelopeAt(0, 0.0f), 0.55f, 1e-3f) << "index " << index;
    EXPECT_NEAR(envelopeAt(500, 0.5f), 1.0f, 1e-3f) << "index " << index;
    EXPECT_NEAR(envelopeAt(1000, 1.0f), 0.55f, 1e-3f) << "index " << index;
  }
}

TEST(Ribbon, StaysWithinItsGainOfTheMiddle)
{
  // Gain times the sum of the sine strengths, the most the wave can reach: 0.2 * 1.32 = 0.264,
  // 0.16 * 1.42 = 0.2272 and 0.12 * 1.57 = 0.1884.
  const float bounds[3] = {0.264f, 0.2272f, 0.1884f};
  for (const int index : {0, 1, 2})
    for (const float time : {0.0f, 0.5f, 13.0f, 600.0f})
    {
      const Ribbon ribbon = build(index, 1.0f, 1920, 1080, time);
      for (int i = 0; i <= 1920; ++i)
        ASSERT_LE(std::fabs(centreOfSample(ribbon, i, 1920, 1080).y - 540.0f), bounds[index] * 1080.0f + 0.01f)
          << "index " << index << " time " << time << " sample " << i;
    }
}

TEST(Ribbon, EdgesAreHalfWidthFromTheCentreAcrossTheLine)
{
  const Ribbon ribbon = build(2, 1.0f, 1920, 1080, 21.0f);
  for (int i = 0; i <= 1920; i += 7)
  {
    const Pixel a = toPixels(ribbon.vertices[2 * i], 1920, 1080);
    const Pixel b = toPixels(ribbon.vertices[2 * i + 1], 1920, 1080);
    // Measured along the normal, not down the screen: twice 32 is 64 on slopes as well.
    ASSERT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 64.0f, 2e-3f) << "sample " << i;
    ASSERT_GT(a.y, b.y) << "A lies below B: the normal points down the screen";
  }
}

TEST(Ribbon, AgreesWithDirectEvaluationWithinAHundredthOfAPixel)
{
  // The widths include 200, below the lower clamp, and 10000, above the upper one, where samples
  // and pixels no longer match one to one.
  const struct
  {
    int width;
    int height;
    float level;
    float time;
  } cases[] = {
    {1920, 1080, 1.0f, 0.0f},     {1920, 1080, 0.37f, 12.5f},  {200, 150, 1.0f, 3.3f},
    {320, 240, 0.8f, 10000.0f},   {1280, 720, 1.0f, 10000.0f}, {3840, 2160, 1.0f, 10000.0f},
    {7680, 4320, 1.0f, 10000.0f}, {8192, 4320, 1.0f, 777.7f},  {10000, 4320, 1.0f, 10000.0f},
    {4096, 2160, 1.0f, 86400.0f}, {1920, 1080, 1.0f, 2.0e7f},
  };
  for (const auto& c : cases)
    for (const int index : {0, 1, 2})
    {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " level " << c.level << " time " << c.time
                                      << " index " << index);
      const Ribbon ribbon = build(index, c.level, c.width, c.height, c.time);
      const std::vector<Vertex> direct = directRibbon(index, c.level, c.width, c.height, c.time);
      // Must hold before the loop, which indexes both lists by the same i.
      ASSERT_EQ(ribbon.vertices.size(), direct.size());
      float worst = 0.0f;
      for (std::size_t i = 0; i < direct.size(); ++i)
      {
        const Pixel got = toPixels(ribbon.vertices[i], c.width, c.height);
        const Pixel want = toPixels(direct[i], c.width, c.height);
        // Keeps the largest error in x or y over the whole line, so a failure reports how far off
        // the worst vertex is.
        worst = std::max({worst, std::fabs(got.x - want.x), std::fabs(got.y - want.y)});
        ASSERT_EQ(ribbon.vertices[i].distance, direct[i].distance);
      }
      EXPECT_LE(worst, 0.01f);
    }
}

} // namespace
