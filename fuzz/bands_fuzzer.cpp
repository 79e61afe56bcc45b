// The band analyser on arbitrary streams: any channel count and rate, blocks of any length
// (also null and shorter than a frame) holding any float bit patterns. The levels must stay
// finite and within 0..1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "visuals/Bands.h"

namespace
{
template <class Value>
Value take(const std::uint8_t*& data, std::size_t& size)
{
  Value value{};
  const std::size_t bytes = size < sizeof(value) ? size : sizeof(value);
  std::memcpy(&value, data, bytes);
  data += bytes;
  size -= bytes;
  return value;
}

void checkLevels(const visuals::Bands& bands)
{
  for (float level : bands.bandLevels)
    if (!(level >= 0.0f && level <= 1.0f))
      std::abort();
}
} // namespace

// Input: a flag byte, channel count, sample rate, then blocks of (length, samples...).
// Flag bit 0 skips reset (the pass-through state before any stream starts).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  visuals::Bands bands;
  const auto flags = take<std::uint8_t>(data, size);
  const auto channels = take<std::int32_t>(data, size);
  const auto rate = take<std::int32_t>(data, size);
  if (!(flags & 1))
    bands.reset(channels, rate);
  if (bands.channels < 1 || bands.channels > 16 || bands.sampleRate < 8000 || bands.sampleRate > 384000)
    std::abort();

  std::vector<float> block;
  while (size > 0)
  {
    const auto length = take<std::uint16_t>(data, size);
    const std::size_t available = size / sizeof(float);
    const std::size_t count = length % 4096 < available ? length % 4096 : available;
    block.resize(count);
    if (count)
      std::memcpy(block.data(), data, count * sizeof(float));
    data += count * sizeof(float);
    size -= count * sizeof(float);
    // A length with its top bit set passes a null block claiming that many values.
    bands.process(length & 0x8000 ? nullptr : block.data(), length & 0x8000 ? length : count);
    checkLevels(bands);
  }
  return 0;
}
