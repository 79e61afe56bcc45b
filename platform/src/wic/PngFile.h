// An open PNG file whose header has been read, decoded through libpng on demand. Shared by a
// decoder and the frames it hands out, so a frame outlives the decoder's release.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

namespace d3dgl::wic
{

class PngFile
{
public:
  // Decoding refuses images whose RGBA pixels would exceed this, before allocating anything:
  // a header may claim up to a million pixels a side.
  static constexpr std::uint64_t maxDecodedBytes = 256ull << 20;

  // Opens `path` (UTF-8) and reads the header. Results: S_OK; the Win32 file error as an HRESULT;
  // WINCODEC_ERR_COMPONENTNOTFOUND when the file is not a PNG; WINCODEC_ERR_BADIMAGE when its
  // header is unreadable.
  static HRESULT open(const std::string& path, std::shared_ptr<PngFile>& file);

  UINT width() const { return imageWidth; }
  UINT height() const { return imageHeight; }

  // Decodes the whole image into width·height·4 bytes of straight 8-bit RGBA, rows top to bottom.
  // Palette, grey, 16-bit and alpha-less inputs are expanded; 16-bit samples are rounded to the
  // nearest 8-bit value. Results: S_OK, WINCODEC_ERR_BADIMAGE for corrupt or truncated data,
  // E_OUTOFMEMORY for an image above maxDecodedBytes.
  HRESULT decodeRgba(std::vector<BYTE>& pixels) const;

private:
  struct FileCloser
  {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
  };

  using Stream = std::unique_ptr<std::FILE, FileCloser>;

  PngFile(Stream stream, UINT width, UINT height);

  Stream stream;
  UINT imageWidth;
  UINT imageHeight;
  mutable std::mutex streamLock;
};

} // namespace d3dgl::wic
