/*
 * Decodes the first frame of an image file into an RGBA buffer by a chain of imaging objects:
 * factory, decoder, frame, converter. Each call needs the object made by the one before it, so the
 * first failure ends the work and is returned as its DecodeStep. Dimensions are checked before the
 * buffer is allocated, and pixels are copied last.
 */
#include "render/ImageFile.h"

#include <iterator>

#include <wincodec.h>
#include <windows.h>

#include "orvane/ComRef.h"

namespace render
{
using orvane::ComRef;

namespace
{
// The result has zero size and no pixels; any step but none makes decoded() false.
DecodedImage failedAt(DecodeStep step)
{
  DecodedImage image;
  image.failedStep = step;
  return image;
}

// A path that does not convert stays empty, and opening it fails.
std::vector<wchar_t> widen(const std::string& text)
{
  // The length -1 makes the count include the terminator: "a.png" needs 6 elements. On failure the
  // single zero element is an empty string.
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::vector<wchar_t> wide(static_cast<size_t>(needed > 0 ? needed : 1), L'\0');
  if (needed > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), needed);
  return wide;
}
} // namespace

const char* stepName(DecodeStep step)
{
  // In the order of DecodeStep.
  static const char* const names[] = {
    "CoCreateInstance(WICImagingFactory)", "CreateDecoderFromFilename",  "GetFrame",   "CreateFormatConverter",
    "IWICFormatConverter::Initialize",     "GetSize and the size check", "CopyPixels", "none"};
  static_assert(std::size(names) == static_cast<std::size_t>(DecodeStep::none) + 1, "a name for every step");
  return names[static_cast<std::size_t>(step)];
}

DecodedImage decodeImageFile(const std::string& utf8Path)
{
  ComRef<IWICImagingFactory> factory;
  ComRef<IWICBitmapDecoder> decoder;
  ComRef<IWICBitmapFrameDecode> frame;
  ComRef<IWICFormatConverter> converter;

  const HRESULT factoryResult = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()));
  const std::vector<wchar_t> path = widen(utf8Path);
  if (FAILED(factoryResult) || !factory)
    return failedAt(DecodeStep::createFactory);
  if (FAILED(factory->CreateDecoderFromFilename(path.data(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                                decoder.put())))
    return failedAt(DecodeStep::openFile);
  if (FAILED(decoder->GetFrame(0, frame.put())))
    return failedAt(DecodeStep::getFrame);
  if (FAILED(factory->CreateFormatConverter(converter.put())))
    return failedAt(DecodeStep::createConverter);
  // Whatever format the file has, the output is R, G, B, A bytes with straight alpha, which is
  // what loadEmblem's texture format and the blend state expect.
  if (FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return failedAt(DecodeStep::convertToRgba);

  UINT width = 0;
  UINT height = 0;
  if (FAILED(converter->GetSize(&width, &height)) || width < 1 || width > largestImageSide || height < 1 ||
      height > largestImageSide)
    return failedAt(DecodeStep::checkSize);

  DecodedImage image;
  image.width = width;
  image.height = height;
  // The size check keeps this arithmetic within 32 bits: at 4096 by 4096 the stride is 16384 and
  // the buffer 67108864 bytes.
  const UINT stride = width * 4;
  image.rgba.assign(static_cast<size_t>(stride) * height, 0);
  // The null rectangle asks for the whole image.
  if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(image.rgba.size()), image.rgba.data())))
    return failedAt(DecodeStep::copyPixels);
  return image;
}

} // namespace render
