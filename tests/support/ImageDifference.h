// How far apart two read-back images are, for comparing a tailored program with the one compiled.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace support
{

// The largest difference of a byte of `a` from the same byte of `b`; 256 when their sizes differ.
inline int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
  if (a.size() != b.size())
    return 256;
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

} // namespace support
