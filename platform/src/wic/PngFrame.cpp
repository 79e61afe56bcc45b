/*
 * Answers WIC callers from a shared PngFile. The size and format need no decoding. CopyPixels
 * checks the request first, then decodes the whole image into pixels once and serves later calls
 * from there.
 */
#include "PngFrame.h"

#include <cstring>

namespace d3dgl::wic
{

constexpr std::uint64_t bytesPerPixel = 4;

PngFrame::PngFrame(std::shared_ptr<PngFile> file) : ComObject("IWICBitmapFrameDecode"), file(std::move(file)) {}

HRESULT PngFrame::GetSize(UINT* width, UINT* height)
{
  if (!width || !height)
    return E_INVALIDARG;
  *width = file->width();
  *height = file->height();
  return S_OK;
}

HRESULT PngFrame::GetPixelFormat(WICPixelFormatGUID* format)
{
  if (!format)
    return E_INVALIDARG;
  *format = GUID_WICPixelFormat32bppRGBA;
  return S_OK;
}

HRESULT PngFrame::CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer)
{
  const std::int64_t imageWidth = file->width();
  const std::int64_t imageHeight = file->height();
  const WICRect area = rect ? *rect : WICRect{0, 0, static_cast<INT>(imageWidth), static_cast<INT>(imageHeight)};
  // The sums are widened to 64 bits, so a huge X plus Width cannot wrap round and pass.
  if (!buffer || area.X < 0 || area.Y < 0 || area.Width <= 0 || area.Height <= 0 ||
      std::int64_t{area.X} + area.Width > imageWidth || std::int64_t{area.Y} + area.Height > imageHeight)
    return E_INVALIDARG;

  // The last row needs only its own pixels, not a whole stride.
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(area.Width) * bytesPerPixel;
  // For 10 x 3 pixels at stride 64, rowBytes is 40 and the buffer needs 64 * 2 + 40 = 168 bytes.
  if (stride < rowBytes || std::uint64_t{stride} * (area.Height - 1) + rowBytes > bufferSize)
    return E_INVALIDARG;

  if (pixels.empty())
  {
    const HRESULT decoded = file->decodeRgba(pixels);
    if (FAILED(decoded))
      return decoded;
  }

  const std::uint64_t imageRowBytes = static_cast<std::uint64_t>(imageWidth) * bytesPerPixel;
  // Source rows are tightly packed at the full image width, whatever the caller's stride.
  const BYTE* source = pixels.data() + area.Y * imageRowBytes + area.X * bytesPerPixel;
  for (INT row = 0; row < area.Height; ++row)
    std::memcpy(buffer + std::uint64_t{stride} * row, source + imageRowBytes * row, rowBytes);
  return S_OK;
}

} // namespace d3dgl::wic
