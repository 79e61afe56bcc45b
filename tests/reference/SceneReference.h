// An independent evaluation, on the processor, of what the pixel program draws: scenes, their
// cross-fade and the line profiles. Tests compare probe pixels of real frames against it.
#pragma once

#include <cstdint>

#include "shaders/Scene.h"

namespace reference
{

// The emblem as uploaded: RGBA8, rows top to bottom, width * 4 bytes per row, straight alpha.
struct EmblemImage
{
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

struct Rgb
{
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

struct Rgba
{
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

// The emblem sampled at (u, v) as the add-on's sampler does it: bilinear, clamped addressing,
// texel centres at (i + 0.5) / size, mip level 0. An empty image reads as transparent black.
Rgba sampleEmblem(const EmblemImage& emblem, float u, float v);

// Scene `mode` (1..6; any other value gives the background) at scene point (x, y): heights of
// the drawing area from its centre, y downwards.
Rgb sceneColor(int mode, float x, float y, const Scene& inputs, const EmblemImage& emblem);

// The colour the pixel program writes for the full-screen quad at render-target pixel
// (px, py), whose centre is (px + 0.5, py + 0.5). In mode 0 that is `quadColor`, the quad's
// vertex colour; otherwise the scene, cross-faded from the previous one while the mix runs.
Rgba quadPixel(const Scene& inputs, const EmblemImage& emblem, int px, int py, Rgba quadColor);

// Line profiles: coverage at `distance` pixels from a ribbon's centreline. `distanceWidth` is
// fwidth of the interpolated distance at that pixel.
float softProfile(float distance);
float coreProfile(float distance, float distanceWidth);

// The alpha the pixel program writes for a ribbon pixel with vertex alpha `alpha`: the soft
// profile above 0.5, the core profile at or below.
float lineAlpha(float distance, float alpha, float distanceWidth);
} // namespace reference
