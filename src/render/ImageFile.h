// An image file decoded into 8-bit RGBA through COM and the Windows Imaging Component, the way
// the emblem is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render
{

// Bounds the pixel buffer at 64 MiB.
constexpr unsigned largestImageSide = 4096;

// The steps of decoding, in their order.
enum class DecodeStep
{
  createFactory,
  openFile,
  getFrame,
  createConverter,
  convertToRgba,
  checkSize, // GetSize, then 1 to largestImageSide pixels a side
  copyPixels,
  none
};

// The call a step makes, for reports: "CreateDecoderFromFilename", ...
const char* stepName(DecodeStep step);

struct DecodedImage
{
  DecodeStep failedStep = DecodeStep::none;
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> rgba; // rows top to bottom, width * 4 bytes each, straight alpha

  bool decoded() const { return failedStep == DecodeStep::none; }
};

// The first frame of the file at `utf8Path`, each side 1 to largestImageSide pixels. COM must be
// started on the calling thread. Every imaging object is released before it returns.
DecodedImage decodeImageFile(const std::string& utf8Path);

} // namespace render
