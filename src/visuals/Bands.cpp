/*
 * Turns blocks of interleaved samples into three smoothed levels. reset designs the filters and
 * must run before process, since default sections pass the signal unfiltered. process mixes each
 * frame to mono, runs it through the three filter pairs and turns each band's RMS into a level.
 * Filter state and levels carry over from block to block.
 */
#include "visuals/Bands.h"

#include <algorithm>
#include <cmath>

namespace visuals
{
namespace
{

constexpr double highPassHz[3] = {40.0, 250.0, 4000.0};
constexpr double lowPassHz[3] = {250.0, 4000.0, 16000.0};

// Keeps every cut-off safely below Nyquist at low sample rates.
constexpr double cutoffLimit = 0.45;

constexpr float sampleLimit = 4.0f;
// RMS up to this floor counts as silence; above it the curve 1 - exp(-9 · excess) approaches 1. An
// RMS of 0.1 gives about 0.59.
constexpr float silenceRms = 0.0015f;
constexpr float curveSlope = 9.0f;

// Indexed by "target is above the current level": release when not, attack when it is.
constexpr float levelSeconds[2] = {0.23f, 0.035f};

constexpr double pi = 3.14159265358979323846;

enum class Pass
{
  high,
  low
};

// Butterworth (Q = 1/sqrt 2) section after the RBJ cookbook, normalised by a0.
Biquad design(Pass pass, double cutoff, double fs)
{
  const double w0 = cutoff * 2.0 * pi / fs;
  const double c = std::cos(w0);
  // The general form is sin(w0) / (2Q), and 2Q is sqrt 2 here.
  const double alpha = std::sin(w0) / std::sqrt(2.0);
  const double a0 = 1.0 + alpha;

  Biquad section;
  if (pass == Pass::high)
  {
    // b0 + b1 + b2 is zero, which blocks a constant offset; the low-pass terms instead give it a
    // gain of 1.
    section.b0 = (1.0 + c) / (2.0 * a0);
    section.b1 = -(1.0 + c) / a0;
  }
  else
  {
    section.b0 = (1.0 - c) / (2.0 * a0);
    section.b1 = (1.0 - c) / a0;
  }
  section.b2 = section.b0;
  section.a1 = -2.0 * c / a0;
  section.a2 = (1.0 - alpha) / a0;
  return section;
}

// z1 must be updated before z2, because it needs the z2 of the previous sample.
inline double apply(Biquad& s, double in)
{
  const double out = s.b0 * in + s.z1;
  s.z1 = s.b1 * in - s.a1 * out + s.z2;
  s.z2 = s.b2 * in - s.a2 * out;
  return out;
}

} // namespace

void Bands::reset(int channelCount, int rate)
{
  // Keeps the frame size and the divisors in process above zero.
  channels = std::clamp(channelCount, 1, 16);
  sampleRate = std::clamp(rate, 8000, 384000);

  const double fs = sampleRate;
  const double limit = cutoffLimit * fs;
  for (int k = 0; k < 3; ++k)
  {
    // At 8000 Hz the limit is 3600, so the 4000 and 16000 Hz cut-offs all become 3600. Assigning a
    // new section also zeroes its delay values.
    highPass[k] = design(Pass::high, std::min(limit, highPassHz[k]), fs);
    lowPass[k] = design(Pass::low, std::min(limit, lowPassHz[k]), fs);
    bandLevels[k] = 0.0f;
  }
}

void Bands::process(const float* samples, unsigned long long count)
{
  const auto frameSize = static_cast<unsigned long long>(channels);
  if (samples == nullptr || count < frameSize)
    return;

  // Whole frames only: 7 values in 2 channels make 3 frames.
  const unsigned long long frames = count / frameSize;
  const double divisor = channels;

  // Working copies keep the section state in registers across the loop.
  Biquad high[3] = {highPass[0], highPass[1], highPass[2]};
  Biquad low[3] = {lowPass[0], lowPass[1], lowPass[2]};
  double sumSquares[3] = {};

  const float* frame = samples;
  for (unsigned long long i = 0; i < frames; ++i, frame += frameSize)
  {
    double sum = 0.0;
    for (unsigned long long c = 0; c < frameSize; ++c)
    {
      // A single NaN would otherwise stay in the recursive filter state and spoil later blocks
      // too.
      const float v = frame[c];
      // Infinities and NaNs are skipped but still count in the divisor.
      if (std::isfinite(v))
        sum += std::clamp(v, -sampleLimit, sampleLimit);
    }
    const double x = sum / divisor;

    for (int k = 0; k < 3; ++k)
    {
      const double u = apply(low[k], apply(high[k], x));
      sumSquares[k] += u * u;
    }
  }

  for (int k = 0; k < 3; ++k)
  {
    // Written back so that the next block continues without a jump.
    highPass[k] = high[k];
    lowPass[k] = low[k];

    const float rms = static_cast<float>(std::sqrt(sumSquares[k] / static_cast<double>(frames)));
    const float target = std::clamp(1.0f - std::exp(-curveSlope * std::max(rms - silenceRms, 0.0f)), 0.0f, 1.0f);
    const float tau = levelSeconds[target > bandLevels[k]];
    // Makes the pace depend on elapsed time, not on block size. For 441 frames at 44100 Hz a
    // rising level covers about 25 percent of the gap, a falling one about 4.
    const float keep = std::exp(-static_cast<float>(frames) / (tau * static_cast<float>(sampleRate)));
    bandLevels[k] = (target - bandLevels[k]) * (1.0f - keep) + bandLevels[k];
  }
}

} // namespace visuals
