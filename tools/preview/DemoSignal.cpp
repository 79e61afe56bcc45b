#include "DemoSignal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace preview
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double beatSeconds = 0.5; // 120 beats a minute
constexpr int beatsPerBar = 4;

// Bass notes in Hz, one per beat over two bars.
constexpr double bassLine[] = {55.0, 55.0, 65.41, 49.0, 55.0, 73.42, 65.41, 49.0};
// Two chords for the mids, one a bar: A major, then F major.
constexpr double chords[2][3] = {{440.0, 554.37, 659.26}, {349.23, 440.0, 523.25}};

// Uniform noise in -1..1 from a frame index, so the hi-hats need no generator state.
double noise(std::int64_t frame)
{
  std::uint64_t x = static_cast<std::uint64_t>(frame) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return static_cast<double>(x >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

double kick(double sinceBeat)
{
  // A sine that falls from 150 Hz to 50 Hz within a few tens of milliseconds.
  const double sweep = 0.03;
  const double phase = 2.0 * pi * (50.0 * sinceBeat + 100.0 * sweep * (1.0 - std::exp(-sinceBeat / sweep)));
  return 0.8 * std::exp(-sinceBeat / 0.22) * std::sin(phase);
}

double bass(double sinceBeat, std::int64_t beat)
{
  const double frequency = bassLine[beat % 8];
  const double envelope = (1.0 - std::exp(-sinceBeat / 0.01)) * std::exp(-sinceBeat / 0.6);
  const double phase = 2.0 * pi * frequency * sinceBeat;
  return 0.35 * envelope * (std::sin(phase) + 0.3 * std::sin(2.0 * phase));
}

double mids(double seconds, std::int64_t bar)
{
  // Swells over four bars so the mids band rises and falls slowly.
  const double swell = 0.5 - 0.5 * std::cos(2.0 * pi * seconds / (4.0 * beatsPerBar * beatSeconds));
  double sum = 0.0;
  for (double frequency : chords[bar % 2])
    sum += std::sin(2.0 * pi * frequency * seconds);
  return 0.12 * swell * sum;
}

double hiHat(std::int64_t frame, double sinceBeat)
{
  const double sinceOffBeat = sinceBeat - 0.5 * beatSeconds;
  if (sinceOffBeat < 0.0)
    return 0.0;
  // Differenced white noise leans towards the top octaves.
  return 0.5 * std::exp(-sinceOffBeat / 0.04) * (noise(frame) - noise(frame - 1));
}
} // namespace

double DemoSignal::durationSeconds() const
{
  return std::numeric_limits<double>::infinity();
}

void DemoSignal::sample(std::int64_t frame, float& left, float& right)
{
  const double seconds = static_cast<double>(frame) / rate;
  const std::int64_t beat = static_cast<std::int64_t>(seconds / beatSeconds);
  const double sinceBeat = seconds - static_cast<double>(beat) * beatSeconds;
  const std::int64_t bar = beat / beatsPerBar;

  const double centre = kick(sinceBeat) + bass(sinceBeat, beat);
  const double chord = mids(seconds, bar);
  const double hat = hiHat(frame, sinceBeat);
  // The chord leans left and the hats right, so the two channels differ.
  left = static_cast<float>(std::clamp(centre + 0.6 * chord + 0.4 * hat, -1.0, 1.0));
  right = static_cast<float>(std::clamp(centre + 0.4 * chord + 0.6 * hat, -1.0, 1.0));
}

std::size_t DemoSignal::read(float* out, std::size_t frames)
{
  for (std::size_t i = 0; i < frames; ++i)
    sample(position + static_cast<std::int64_t>(i), out[2 * i], out[2 * i + 1]);
  position += static_cast<std::int64_t>(frames);
  return frames;
}

} // namespace preview
