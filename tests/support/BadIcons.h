// Icons the add-on cannot load, each in a package folder of its own: missing, empty, cut short,
// not a PNG, and PNG files of a side of 0 or above 4096 pixels.
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace badicons
{
namespace fs = std::filesystem;

// A PNG chunk with its length and checksum.
inline std::string pngChunk(const char* type, const std::string& data)
{
  std::string chunk;
  auto put32 = [&chunk](unsigned long value)
  {
    for (int shift = 24; shift >= 0; shift -= 8)
      chunk += static_cast<char>((value >> shift) & 0xff);
  };
  put32(data.size());
  const std::string body = std::string(type) + data;
  chunk += body;
  put32(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return chunk;
}

// An 8-bit grey image of the given size, all black; rows are only stored for small images.
inline std::string greyPng(unsigned width, unsigned height, bool storeRows = true)
{
  std::string header;
  for (unsigned value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8)
      header += static_cast<char>((value >> shift) & 0xff);
  header += std::string("\x08\x00\x00\x00\x00", 5);
  std::string raw;
  if (storeRows)
    raw.assign(static_cast<size_t>(width + 1) * height, '\0');
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(packedSize);
  return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", packed) +
         pngChunk("IEND", "");
}

// A package folder whose resources/icon.png holds `bytes`, or that has none when `bytes` is
// null; private to this process and removed with this object.
class IconPackage
{
public:
  IconPackage(const std::string& name, const std::string* bytes)
    : folder(fs::temp_directory_path() / ("orvane-icon-" + std::to_string(getpid()) + "-" + name))
  {
    fs::remove_all(folder);
    fs::create_directories(folder / "resources");
    if (bytes)
      std::ofstream(folder / "resources" / "icon.png", std::ios::binary) << *bytes;
  }
  ~IconPackage() { fs::remove_all(folder); }
  IconPackage(const IconPackage&) = delete;
  IconPackage& operator=(const IconPackage&) = delete;

  std::string path() const { return folder.string(); }

private:
  fs::path folder;
};

struct BadIcon
{
  std::string name;
  std::string bytes;
  bool present;
};

// The damaged ones are cut from the add-on's own icon.
inline std::vector<BadIcon> badIcons()
{
  std::ifstream in(std::string(ORVANE_ADDON_DIR) + "/resources/icon.png", std::ios::binary);
  const std::string real{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return {
    {"missing", "", false},
    {"empty", "", true},
    {"truncated", real.substr(0, real.size() / 3), true},
    {"header-only", real.substr(0, 40), true},
    {"not-png", "GIF89a and then some", true},
    {"zero-width", greyPng(0, 4), true},
    {"zero-height", greyPng(4, 0), true},
    {"4097-wide", greyPng(4097, 1), true},
    {"4097-tall", greyPng(1, 4097), true},
    {"huge-declared", greyPng(1000000, 1000000, false), true},
  };
}

} // namespace badicons
