/*
 * Computes on the CPU the colour each scene gives a pixel, and separately the opacity of a line at
 * a given distance. quadPixel turns a pixel into scene coordinates, sceneColor picks the scene by
 * mode, and during a cross-fade both are evaluated and mixed. Scene coordinates have their origin
 * at the centre and the picture height as unit on both axes. The scenes mostly add light onto a
 * background, so the few steps that multiply or replace the colour depend on their place in the
 * order. Nothing is kept between calls.
 */
#include "reference/SceneReference.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace reference
{
namespace
{
struct Point
{
  float x;
  float y;
};

Rgb operator+(Rgb a, Rgb b)
{
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator*(Rgb a, float k)
{
  return {a.r * k, a.g * k, a.b * k};
}
Rgb& operator+=(Rgb& a, Rgb b)
{
  return a = a + b;
}

float clamp01(float x)
{
  return std::min(std::max(x, 0.0f), 1.0f);
}

// 0 up to e0, 1 from e1 on, and an S-curve between: a quarter of the way gives 0.156. The edges
// must differ, or the division is by zero.
float smoothStep(float e0, float e1, float x)
{
  const float s = clamp01((x - e0) / (e1 - e0));
  return s * s * (3.0f - 2.0f * s);
}

// The weight is not clamped; values outside 0 to 1 extrapolate.
float mix(float a, float b, float s)
{
  return a + s * (b - a);
}
Rgb mix(Rgb a, Rgb b, float s)
{
  return {mix(a.r, b.r, s), mix(a.g, b.g, s), mix(a.b, b.b, s)};
}

// Rounds down, so negative input also lands in 0 to 1: -0.25 gives 0.75.
float fraction(float x)
{
  return x - std::floor(x);
}
float hypotenuse(float x, float y)
{
  return std::sqrt(x * x + y * y);
}

// The scenes take the angle at the origin to be 0 on every compiler.
float angleOf(float y, float x)
{
  return (x == 0.0f && y == 0.0f) ? 0.0f : std::atan2(y, x);
}

constexpr Rgb rose{0.94f, 0.69f, 0.78f};
constexpr Rgb mint{0.63f, 0.87f, 0.80f};
constexpr Rgb lavender{0.76f, 0.74f, 0.96f};
constexpr Rgb red{0.86f, 0.20f, 0.27f};
constexpr Rgb silver{0.66f, 0.73f, 0.82f};

Rgb pastel(int i)
{
  switch (i % 3)
  {
  case 0: return rose;
  case 1: return mint;
  default: return lavender;
  }
}

// A positive angle carries the x axis towards the y axis. Turning by the negated angle undoes it,
// which gravity relies on.
Point turn(Point p, float angle)
{
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  return {c * p.x - s * p.y, s * p.x + c * p.y};
}

// Everything one evaluation reads, unpacked under the names the formulas use.
struct Frame
{
  // The references come first because the members below are initialised from them in order of
  // declaration. Both objects must outlive the Frame.
  const Scene& inputs;
  const EmblemImage& emblem;
  float t = inputs.screen[2];
  float height = inputs.screen[1];
  float bass = inputs.audio[0];
  float mids = inputs.audio[1];
  float treble = inputs.audio[2];
  float transient = inputs.audio[3];

  // A bell curve: 1 at offset 0 and about 0.37 at the given number of pixels. Dividing by the
  // height turns pixels into scene units, so lines keep their pixel width at any size: 2.8 pixels
  // at height 540 are about 0.0052. The lower bound of 1 avoids dividing by a zero height.
  float band(float offset, float pixels) const
  {
    const float w = pixels / std::max(height, 1.0f);
    return std::exp(-offset * offset / (w * w));
  }
};

Rgb background(Point p)
{
  const float glow = std::exp(-2.5f * (p.x * p.x + p.y * p.y));
  return {0.012f + 0.014f * glow, 0.018f + 0.018f * glow, 0.032f + 0.025f * glow};
}

Rgb lettering(const Frame& frame, Point p, float halfWidth, float intensity)
{
  // Maps a box centred on the origin to 0 to 1 on both axes. It is 2 * halfWidth wide and 0.34 *
  // halfWidth high, so one parameter scales the lettering without distorting it.
  const float u = p.x / (2.0f * halfWidth) + 0.5f;
  const float v = p.y / (0.34f * halfWidth) + 0.5f;
  if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f)
    return {};
  // Only a strip of the emblem is used: 0.135 to 0.865 across and 0.765 to 0.887 down its v axis.
  const Rgba texel = sampleEmblem(frame.emblem, 0.135f + 0.73f * u, 0.765f + 0.122f * v);
  // The brightest channel decides: texels at 0.16 or less vanish, which drops a dark surround, and
  // those from 0.65 up count in full.
  const float mask = smoothStep(0.16f, 0.65f, std::max({texel.r, texel.g, texel.b}));
  return Rgb{texel.r, texel.g, texel.b} * (mask * intensity);
}

Rgb resonance(const Frame& frame, Point p)
{
  const float t = frame.t;
  const float r = hypotenuse(p.x, p.y);
  const float a = angleOf(p.y, p.x);
  const float opening = 0.025f * frame.bass + 0.018f * frame.transient;
  Rgb c = background(p);
  c += red * (0.09f * std::exp(-r * r * 12.0f) * (frame.bass + 0.15f));
  for (int i = 0; i < 6; ++i)
  {
    const float f = static_cast<float>(i);
    // The opening weighs more on outer rings: the innermost moves by 1 times its value, the sixth
    // by 2.75 times.
    const float radius = 0.17f + f * 0.029f + opening * (f * 0.35f + 1.0f);
    const float direction = i % 2 == 0 ? 1.0f : -1.0f;
    const float rot = t * (0.025f + f * 0.004f) * direction;
    // Over a full turn a * 1.5 advances by three half-waves. Taking the absolute value makes each
    // half-wave alike, so a ring gets three gaps and no seam where the angle jumps from pi to -pi.
    const float arc = smoothStep(0.12f, 0.28f, std::fabs(std::sin(a * 1.5f + rot + f * 0.8f)));
    const float radial = r - radius;
    const float rings = frame.band(radial, 2.8f) * 0.42f + frame.band(radial, 11.0f) * 0.08f;
    c += mix(silver, red, f / 7.0f) * (arc * rings);
    // Twelve narrow gates to a turn; a cosine of 0.9 is already down to about 0.08. Without the
    // clamp the even power would turn the negative half-waves into twelve more.
    const float gates = std::pow(clamp01(std::cos((a + rot) * 12.0f)), 24.0f);
    c += red * (frame.band(radial, 5.0f) * gates * (0.16f + 0.6f * frame.treble));
  }
  const float surface = clamp01(1.0f - r / 0.165f);
  c += silver * (0.045f * surface * (0.7f + 0.3f * std::sin(a * 3.0f + t * 0.15f)));
  c += lettering(frame, p, 0.135f, 0.34f + frame.mids * 0.25f);
  // Runs from 0 to 1 about every 7.7 s while the front travels from radius 0.25 to 0.45. The
  // factor 1 - pressure fades it out before the wrap, so the jump back is not seen.
  const float pressure = fraction(t * 0.13f);
  const float front = frame.band(r - (0.25f + pressure * 0.20f), 8.0f);
  c += rose * (front * frame.transient * (1.0f - pressure) * 0.22f);
  return c;
}

Rgb liquid(const Frame& frame, Point p)
{
  const float t = frame.t;
  // The warped point shapes the body, its rim and the lettering. The background and the small
  // orbiting dots use p and stay unwarped. With all levels at zero, q equals p.
  const Point q{p.x + 0.015f * frame.bass * std::sin(p.y * 15.0f + t * 0.55f),
                p.y + 0.020f * frame.mids * std::sin(p.x * 10.0f - t * 0.35f) +
                  0.005f * frame.treble * std::sin(p.x * 37.0f + t)};
  // Scaling the axes makes the outline an ellipse: an edge of 0.28 lies about 0.36 out sideways
  // and 0.22 vertically.
  const float radius = hypotenuse(q.x * 0.77f, q.y * 1.25f);
  const float edge = 0.28f + 0.016f * std::sin(angleOf(q.y, q.x) * 3.0f + t * 0.16f) * frame.bass;
  const float body = 1.0f - smoothStep(edge - 0.025f, edge + 0.015f, radius);
  const float glint = 0.5f + 0.5f * std::sin(q.x * 11.0f + q.y * 8.0f + t * 0.20f + frame.mids);
  const Rgb depths{0.025f, 0.031f, 0.045f};
  Rgb c = background(p) + mix(depths, silver * 0.16f, glint * glint) * body;
  c += mix(red, lavender, clamp01(q.x + 0.5f)) * (frame.band(radius - edge, 7.0f) * (0.22f + 0.2f * frame.treble));
  c += mint * (frame.band(radius - edge + 0.012f, 12.0f) * 0.035f);
  c += lettering(frame, q, 0.31f, 0.50f + glint * 0.22f);
  for (int i = 0; i < 7; ++i)
  {
    const float f = static_cast<float>(i);
    const float a = f * 2.4f + t * 0.06f;
    const float orbit = 0.30f + 0.045f * frame.bass * std::sin(f + t * 0.3f);
    // Orbits are ellipses as well, about 0.37 by 0.20 at rest. The dots are scaled by the
    // transient level and vanish without one.
    const float d = hypotenuse(p.x - std::cos(a) * orbit * 1.22f, p.y - std::sin(a) * orbit * 0.65f);
    c += mix(silver, rose, fraction(f * 0.37f)) * (frame.band(d, 3.5f + frame.treble * 3.0f) * frame.transient * 0.18f);
  }
  return c;
}

Rgb archive(const Frame& frame, Point p)
{
  Rgb c = background(p);
  // Each layer draws one row of the level memory. Layers are added, not laid over each other, so
  // their order affects no more than rounding.
  for (int i = 23; i >= 0; --i)
  {
    const float* level = frame.inputs.memory[i];
    const float depth = static_cast<float>(i) / 24.0f;
    const float scale = 1.0f - depth * 0.65f;
    // Higher rows shrink and drift: row 0 is centred on (-0.15, -0.12) at full size, row 12 on
    // (0.035, 0.05) at scale 0.675.
    const Point q{(p.x - (-0.15f + depth * 0.37f)) / scale, (p.y - (-0.12f + depth * 0.34f)) / scale};
    const float a = angleOf(q.y * 1.7f, q.x);
    const float r = hypotenuse(q.x, q.y * 1.7f);
    const float contour = 0.33f + level[0] * 0.045f * std::sin(a * 3.0f) + level[1] * 0.025f * std::cos(a * 7.0f) +
                          level[2] * 0.012f * std::sin(a * 15.0f);
    const float fade = std::pow(1.0f - depth, 0.8f);
    // Distances in q are enlarged by 1 / scale. Multiplying back keeps the line width in picture
    // pixels rather than shrinking it with the layer.
    const float glow = frame.band((r - contour) * scale, 2.5f + depth * 2.0f);
    c += mix(red, silver, depth) * (glow * fade * (0.19f + 0.17f * level[0]));
  }
  // The shift puts the lettering at the centre of row 0.
  c += lettering(frame, {p.x + 0.15f, p.y + 0.12f}, 0.215f, 0.44f);
  return c;
}

Rgb weave(const Frame& frame, Point p)
{
  const float t = frame.t;
  const float unfold = 0.3f + 0.7f * frame.mids;
  // Nearly flat in the middle and steep at the sides: about 0.37 at 0.47 from the centre and 0.01
  // at 0.6.
  const float window = std::exp(-std::pow(std::fabs(p.x) / 0.47f, 6.0f));
  Rgb c = background(p);
  for (int i = 0; i < 12; ++i)
  {
    const float f = static_cast<float>(i);
    const float o = (f - 5.5f) * 0.008f;
    const float wave = 0.026f * std::sin(p.x * 10.0f + t * 0.25f + f * 0.35f) * frame.bass;
    // The two bundles mirror each other in slope and wave but share the offset o, which spreads
    // twelve strands from -0.044 to 0.044. Low mids flatten both towards the horizontal.
    const float y1 = p.x * 0.48f * unfold + o + wave;
    const float y2 = -p.x * 0.48f * unfold + o - wave;
    const float pulse = 0.6f + 0.4f * std::sin(p.x * 7.0f - t * (0.45f + frame.treble) + f * 0.6f);
    const float strands = frame.band(p.y - y1, 2.8f) + frame.band(p.y - y2, 2.8f);
    c += pastel(i) * (strands * window * pulse * 0.09f);
  }
  const float visibility = 0.32f + 0.12f * std::sin(t * 0.17f) + frame.mids * 0.15f;
  c += lettering(frame, p, 0.34f, visibility);
  return c;
}

Rgb eclipse(const Frame& frame, Point p)
{
  const float t = frame.t;
  const Point centre{0.018f * std::sin(t * 0.08f), 0.012f * std::cos(t * 0.07f)};
  const Point local{p.x - centre.x, p.y - centre.y};
  const float r = hypotenuse(local.x, local.y);
  const float a = angleOf(local.y, local.x);
  const float radius = 0.265f;
  const float aperture = 0.008f + 0.020f * frame.bass;
  Rgb c = background(p);
  const float corona = frame.band(r - radius, 18.0f + frame.bass * 24.0f) * 0.23f;
  c += mix(red, rose, clamp01(std::sin(a + t * 0.06f) * 0.5f + 0.5f)) * corona;
  const float rearDistance = hypotenuse(p.x - (centre.x + aperture * 1.2f), p.y - (centre.y - aperture * 0.5f));
  c += silver * (frame.band(rearDistance - radius, 4.0f) * (0.18f + 0.20f * frame.mids));
  const float disk = 1.0f - smoothStep(radius - 0.003f, radius + 0.003f, r);
  const Rgb face = Rgb{0.018f, 0.022f, 0.030f} + silver * (0.025f * (0.5f + 0.5f * std::cos(a)));
  // The disk replaces what lies beneath it, so the corona and the rear ring must be drawn before
  // it to be hidden. The rim, the slits and the lettering come after it and stay visible on its
  // face.
  c = mix(c, face, disk);
  c += red * (frame.band(r - radius, 3.0f) * (0.17f + 0.12f * frame.treble));
  const float inside = 1.0f - smoothStep(radius - 0.02f, radius, r);
  for (int i = 0; i < 3; ++i)
  {
    const float f = static_cast<float>(i);
    const Point q = turn(local, 0.32f * f + t * 0.025f);
    const float gap = frame.band(q.y - (f - 1.0f) * 0.055f, 3.0f);
    c += mix(red, silver, f / 3.0f) * (gap * inside * (0.055f + 0.10f * frame.mids));
  }
  c += lettering(frame, local, 0.17f, 0.27f + 0.12f * frame.mids);
  return c;
}

Rgb gravity(const Frame& frame, Point p)
{
  const float t = frame.t;
  // Full bass and transient together shrink the orbits to 0.875 of their size.
  const float pull = 1.0f - 0.08f * frame.bass - 0.045f * frame.transient;
  Rgb c = background(p);
  for (int i = 0; i < 3; ++i)
  {
    const float f = static_cast<float>(i);
    const Rgb colour = pastel(i);
    const float rotation = 0.42f + f * 0.91f + 0.045f * std::sin(t * 0.1f + f);
    const Point q = turn(p, rotation);
    const float radius = (0.31f + f * 0.025f) * pull;
    const float flattening = 0.38f + f * 0.06f;
    // Stretching y by 1 / flattening turns the tilted ellipse into a circle, so one radius
    // describes the whole orbit.
    const float r = hypotenuse(q.x, q.y / flattening);
    const float front = 0.5f + 0.5f * smoothStep(-0.1f, 0.1f, q.y);
    c += colour * (frame.band(r - radius, 5.0f) * (0.12f + 0.10f * front));
    for (int j = 0; j < 3; ++j)
    {
      const float a = t * (0.10f + f * 0.025f) + static_cast<float>(j) * 2.094f + f;
      // 2.094 is about a third of a turn, which spaces the three bodies evenly. The position is
      // built in the orbit's own axes and turned back by -rotation, because the distance below is
      // measured from the unturned p.
      const Point body = turn({std::cos(a) * radius, std::sin(a) * radius * flattening}, -rotation);
      const float d = hypotenuse(p.x - body.x, p.y - body.y);
      c += colour * (frame.band(d, 4.0f + 3.0f * frame.treble) * (0.16f + 0.18f * frame.treble));
    }
  }
  const float r = hypotenuse(p.x, p.y);
  // Dims everything drawn so far to 0.3 within radius 0.07, rising to full at 0.16. The red ring
  // and the lettering are added afterwards to keep their strength.
  c = c * (0.3f + 0.7f * smoothStep(0.07f, 0.16f, r));
  c += red * (frame.band(r - 0.105f, 9.0f) * (0.09f + 0.12f * frame.bass));
  c += lettering(frame, p, 0.13f, 0.36f + 0.12f * frame.mids);
  return c;
}

// Modes travel as floats; the program rounds them by adding a half and truncating.
int modeOf(float value)
{
  return static_cast<int>(value + 0.5f);
}

float texelChannel(const EmblemImage& emblem, int x, int y, int channel)
{
  // Positions beyond the border repeat the edge texel. The clamp needs a width and height of at
  // least 1, which sampleEmblem checks first.
  x = std::clamp(x, 0, emblem.width - 1);
  y = std::clamp(y, 0, emblem.height - 1);
  // Widening y before multiplying keeps large images from overflowing int. Rows are four bytes a
  // texel with no padding.
  const std::size_t index = (static_cast<std::size_t>(y) * emblem.width + x) * 4 + channel;
  return emblem.pixels[index] / 255.0f;
}
} // namespace

Rgba sampleEmblem(const EmblemImage& emblem, float u, float v)
{
  if (emblem.pixels == nullptr || emblem.width <= 0 || emblem.height <= 0)
    return {};
  // Texel centres sit at half-integers, so shift by half a texel before splitting.
  const float x = u * emblem.width - 0.5f;
  const float y = v * emblem.height - 0.5f;
  // Rounding down, not towards zero, keeps the weights in 0 to 1 left of the first centre. With
  // width 4, u = 0.5 gives x = 1.5, an even mix of texels 1 and 2; u = 0 gives -0.5, and both
  // neighbours clamp to texel 0.
  const float x0 = std::floor(x);
  const float y0 = std::floor(y);
  const float wx = x - x0;
  const float wy = y - y0;
  const int ix = static_cast<int>(x0);
  const int iy = static_cast<int>(y0);
  float out[4];
  for (int channel = 0; channel < 4; ++channel)
  {
    const float top = mix(texelChannel(emblem, ix, iy, channel), texelChannel(emblem, ix + 1, iy, channel), wx);
    const float bottom =
      mix(texelChannel(emblem, ix, iy + 1, channel), texelChannel(emblem, ix + 1, iy + 1, channel), wx);
    out[channel] = mix(top, bottom, wy);
  }
  return {out[0], out[1], out[2], out[3]};
}

Rgb sceneColor(int mode, float x, float y, const Scene& inputs, const EmblemImage& emblem)
{
  const Frame frame{inputs, emblem};
  const Point p{x, y};
  switch (mode)
  {
  case 1: return resonance(frame, p);
  case 2: return liquid(frame, p);
  case 3: return archive(frame, p);
  case 4: return weave(frame, p);
  case 5: return eclipse(frame, p);
  case 6: return gravity(frame, p);
  default: return background(p);
  }
}

Rgba quadPixel(const Scene& inputs, const EmblemImage& emblem, int px, int py, Rgba quadColor)
{
  // Mode 0 passes the quad's own colour through, even while a fade is running.
  if (inputs.screen[3] < 0.5f)
    return quadColor;
  const float width = inputs.screen[0];
  const float height = inputs.screen[1];
  // Samples the pixel's centre relative to the quad's offset. Both axes are divided by the height,
  // so circles stay round: pixel (0, 0) of 160x90 without offset is about (-0.883, -0.494).
  const float x = (static_cast<float>(px) + 0.5f - inputs.transition[2] - 0.5f * width) / height;
  const float y = (static_cast<float>(py) + 0.5f - inputs.transition[3] - 0.5f * height) / height;
  Rgb colour = sceneColor(modeOf(inputs.screen[3]), x, y, inputs, emblem);
  const float mixProgress = inputs.transition[1];
  // A previous mode of 0 has no scene to fade from, so the new one then appears at full strength
  // at once.
  if (mixProgress < 1.0f && inputs.transition[0] > 0.5f)
  {
    const Rgb previous = sceneColor(modeOf(inputs.transition[0]), x, y, inputs, emblem);
    colour = mix(previous, colour, smoothStep(0.0f, 1.0f, mixProgress));
  }
  return {colour.r, colour.g, colour.b, 1.0f};
}

float softProfile(float distance)
{
  const float d2 = distance * distance;
  // Two bell curves with spreads of 3.2 and 8, since 20.48 = 2 * 3.2 * 3.2 and 128 = 2 * 8 * 8.
  // The weights add up to 1 on the line itself.
  return 0.78f * std::exp(-d2 / 20.48f) + 0.22f * std::exp(-d2 / 128.0f);
}

float coreProfile(float distance, float distanceWidth)
{
  const float d = std::fabs(distance);
  // The lower bound keeps the falloff from collapsing to zero width. At that bound the core is
  // solid to 0.65 and gone at 1.3.
  const float aa = std::max(distanceWidth, 0.65f);
  const float core = 1.0f - smoothStep(0.65f, 0.65f + aa, d);
  const float halo = 0.15f * std::exp(-d * d * 0.10f);
  // On the line core and halo add up to 1.15, hence the clamp.
  return clamp01(core + halo);
}

float lineAlpha(float distance, float alpha, float distanceWidth)
{
  // Alpha selects the profile as well as scaling it: 0.5 still takes the core profile, anything
  // above takes the soft one.
  const float profile = alpha > 0.5f ? softProfile(distance) : coreProfile(distance, distanceWidth);
  return profile * alpha;
}
} // namespace reference
