// Decodes an image file with the Windows Imaging Component into 32-bit RGBA, independently of
// the add-on, to show that the system's decoder reads the add-on's icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace smoke
{

struct DecodedImage
{
  bool decoded = false;
  std::string failure; // which step failed, when not decoded
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> rgba;
};

DecodedImage decodeWithWic(const std::string& path);

} // namespace smoke
