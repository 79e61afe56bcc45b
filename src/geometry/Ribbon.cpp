#include "geometry/Ribbon.h"

#include "geometry/Quad.h"

#include <algorithm>
#include <cmath>

namespace geometry
{
namespace
{

constexpr int minSamples = 320;
constexpr int maxSamples = 8192;
constexpr float levelHalfWidth = 32.0f;
constexpr float zeroHalfWidth = 3.0f;
constexpr float gains[3] = {0.2f, 0.16f, 0.12f};
constexpr float weights[3] = {0.0f, 0.1f, 0.25f};

// The centre and its two neighbours for the slope, a twentieth of a percent of the width away.
constexpr int probes = 3;
constexpr float probeOffsets[probes] = {0.0f, 0.0005f, -0.0005f};

// Samples evaluated together: fixed-length loops over small arrays, which the compiler vectorises.
constexpr int blockSize = 32;

// Largest angle blockSine reduces exactly; beyond it every sine goes to the library.
constexpr float reducibleAngle = 1048576.0f;

// sin of float angles below reducibleAngle, worked in double so that each result is the
// float-rounded true sine, as the library gives it, in a loop without calls or branches.
// Reduction by multiples k of pi, with pi split in two (the first part has 33 significant bits,
// so k * piHigh is exact for |k| < 2^20); the Taylor series on |r| <= pi/2 is good to 1e-11.
void blockSine(const float (&angles)[blockSize], float (&sines)[blockSize])
{
  constexpr double inversePi = 0.31830988618379067154;
  constexpr double piHigh = 3.14159265346825122833;
  constexpr double piLow = 1.21542010130123844986e-10;
  constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

  // Widening and narrowing stay in loops of their own: the arithmetic loop then has a single
  // element type, which keeps it vectorisable at the default optimisation level.
  double values[blockSize];
  for (int j = 0; j < blockSize; ++j)
    values[j] = angles[j];
  for (int j = 0; j < blockSize; ++j)
  {
    const double x = values[j];
    const double k = (x * inversePi + roundingShift) - roundingShift;
    const double r = (x - k * piHigh) - k * piLow;
    // k is an integer, so k/2 - 1/4 lies a quarter off an integer and rounds down to floor(k/2).
    const double halfK = (k * 0.5 - 0.25 + roundingShift) - roundingShift;
    const double sign = 1.0 - 2.0 * (k - 2.0 * halfK);
    const double r2 = r * r;
    const double series =
      r + r * r2 *
            (-1.0 / 6 +
             r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800 +
                                                                              r2 * (1.0 / 6227020800 +
                                                                                    r2 * (-1.0 / 1307674368000.0)))))));
    values[j] = sign * series;
  }
  for (int j = 0; j < blockSize; ++j)
    sines[j] = static_cast<float>(values[j]);
}

void librarySine(const float (&angles)[blockSize], float (&sines)[blockSize])
{
  for (int j = 0; j < blockSize; ++j)
    sines[j] = std::sin(angles[j]);
}

// One sine term of the line, evaluated at the angle (scale · u + shift) + offset, grouped as the
// wave formula groups it so that every angle rounds to the same float.
struct Term
{
  float scale;
  float shift;
  float offset;
};

void appendEdges(std::vector<Vertex>& vertices, float x, float y, float slope, float halfWidth, const float (&rgba)[4],
                 float width, float height)
{
  const float length = std::sqrt(1.0f + slope * slope);
  const float offsetX = halfWidth * (-slope / length);
  const float offsetY = halfWidth * (1.0f / length);
  const ClipPoint a = toClip(x + offsetX, y + offsetY, width, height);
  const ClipPoint b = toClip(x - offsetX, y - offsetY, width, height);
  vertices.push_back({{a.x, a.y}, {rgba[0], rgba[1], rgba[2], rgba[3]}, halfWidth});
  vertices.push_back({{b.x, b.y}, {rgba[0], rgba[1], rgba[2], rgba[3]}, -halfWidth});
}

} // namespace

void appendRibbon(std::vector<Vertex>& vertices, std::vector<Range>& ranges, int index, float level,
                  const float (&colour)[3], float alpha, int width, int height, float elapsedSeconds)
{
  const int samples = std::clamp(width, minSamples, maxSamples);
  const auto first = static_cast<std::uint32_t>(vertices.size());
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float halfHeight = h / 2.0f;
  const float rgba[4] = {colour[0], colour[1], colour[2], alpha};

  if (index < 0)
  {
    for (int i = 0; i <= samples; ++i)
    {
      const float x = static_cast<float>(i) / static_cast<float>(samples) * w;
      appendEdges(vertices, x, halfHeight, 0.0f, zeroHalfWidth, rgba, w, h);
    }
    ranges.push_back({first, static_cast<std::uint32_t>(2 * (samples + 1))});
    return;
  }

  const float phase = 0.8f * static_cast<float>(index);
  const float drift = 0.23f * elapsedSeconds;
  const float weight = weights[index];
  // Envelope sin(pi·u), then the wave's three terms. x - y and x + (-y) round alike.
  const Term terms[4] = {{3.1415927f, 0.0f, 0.0f},
                         {11.0f, -drift, phase},
                         {19.0f, 0.7f * drift, 1.4f * phase},
                         {37.0f, -(1.3f * drift), phase}};
  // The bass line's third term has weight 0 and adds exactly nothing.
  const int termCount = weight == 0.0f ? 3 : 4;
  const bool reducible = std::fabs(terms[3].shift) + 64.0f < reducibleAngle;
  const auto sine = reducible ? blockSine : librarySine;
  const float amplitude = gains[index] * h * level;
  const float slopeSpan = 0.001f * w;

  // Unused terms stay zero: a weight of 0 times whatever was there could still give NaN.
  float sines[4][probes][blockSize] = {};
  for (int blockStart = 0; blockStart <= samples; blockStart += blockSize)
  {
    // The last block runs past the final sample; those lanes are computed and dropped.
    float t[blockSize];
    for (int j = 0; j < blockSize; ++j)
      t[j] = static_cast<float>(blockStart + j) / static_cast<float>(samples);

    for (int term = 0; term < termCount; ++term)
      for (int p = 0; p < probes; ++p)
      {
        float angles[blockSize];
        for (int j = 0; j < blockSize; ++j)
          angles[j] = (terms[term].scale * (t[j] + probeOffsets[p]) + terms[term].shift) + terms[term].offset;
        sine(angles, sines[term][p]);
      }

    float centre[probes][blockSize];
    for (int p = 0; p < probes; ++p)
      for (int j = 0; j < blockSize; ++j)
      {
        const float envelope = 0.55f + 0.45f * (sines[0][p][j] * sines[0][p][j]);
        const float wave = sines[1][p][j] + 0.32f * sines[2][p][j] + weight * sines[3][p][j];
        centre[p][j] = halfHeight - amplitude * envelope * wave;
      }

    const int blockEnd = std::min(blockSize, samples + 1 - blockStart);
    for (int j = 0; j < blockEnd; ++j)
    {
      const float slope = (centre[1][j] - centre[2][j]) / slopeSpan;
      appendEdges(vertices, t[j] * w, centre[0][j], slope, levelHalfWidth, rgba, w, h);
    }
  }

  ranges.push_back({first, static_cast<std::uint32_t>(2 * (samples + 1))});
}

} // namespace geometry
