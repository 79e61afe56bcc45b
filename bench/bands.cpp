// Cost of the band analyser per second of audio, fed in blocks of 1024 frames.
// One iteration filters one second of audio, so the reported time is the cost per second.
#include "visuals/Bands.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

constexpr int blockFrames = 1024;
constexpr double twoPi = 6.28318530717958647692;

// Music-like input: a few tones across the bands plus some noise, different on every channel.
std::vector<float> oneSecond(int channels, int sampleRate)
{
  std::mt19937 random(1);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> values(static_cast<size_t>(channels) * sampleRate);
  for (int i = 0; i < sampleRate; ++i)
  {
    const double t = static_cast<double>(i) / sampleRate;
    for (int c = 0; c < channels; ++c)
    {
      const double tones = 0.3 * std::sin(twoPi * 80.0 * t + c) + 0.2 * std::sin(twoPi * 900.0 * t) +
                           0.1 * std::sin(twoPi * 7000.0 * t + 0.5 * c);
      values[static_cast<size_t>(i) * channels + c] = static_cast<float>(tones) + noise(random);
    }
  }
  return values;
}

void processOneSecond(benchmark::State& state)
{
  const int sampleRate = static_cast<int>(state.range(0));
  const int channels = static_cast<int>(state.range(1));
  const std::vector<float> audio = oneSecond(channels, sampleRate);

  visuals::Bands bands;
  bands.reset(channels, sampleRate);
  const size_t blockValues = static_cast<size_t>(blockFrames) * channels;

  for (auto _ : state)
  {
    for (size_t offset = 0; offset < audio.size(); offset += blockValues)
    {
      const size_t count = std::min(blockValues, audio.size() - offset);
      bands.process(audio.data() + offset, count);
    }
    benchmark::DoNotOptimize(bands.bandLevels);
  }
  state.counters["frames/s"] = benchmark::Counter(
    static_cast<double>(sampleRate) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(processOneSecond)
  ->ArgNames({"rate", "channels"})
  ->Args({44100, 2})
  ->Args({48000, 2})
  ->Args({48000, 6})
  ->Args({384000, 16})
  ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
