/*
 * Decodes the first frame of an image file into tightly packed RGBA bytes through COM. The path
 * becomes UTF-16, a decoder opens the file, a format converter turns the frame into 32-bit RGBA,
 * and the pixels are copied out. The first step that fails ends the work and is named in the
 * result. COM has to stay up until the last interface is released.
 */
#include "WicImage.h"

#include <objbase.h>
#include <wincodec.h>

namespace smoke
{
namespace
{
// Owns one COM reference and releases it on every return; copying is deleted because two owners
// would release it twice.
template <class Interface>
struct Held
{
  Interface* object = nullptr;
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held()
  {
    if (object)
      object->Release();
  }
  Interface* operator->() const { return object; }
};

// Balances a successful CoInitializeEx on every way out.
struct ComScope
{
  // S_FALSE, for a thread already initialized, is a success too and needs its own CoUninitialize;
  // a failed call must not be balanced.
  bool started = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  ComScope() = default;
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope()
  {
    if (started)
      CoUninitialize();
  }
};

DecodedImage failedAt(const char* step)
{
  DecodedImage image;
  image.failure = step;
  return image;
}
} // namespace

DecodedImage decodeWithWic(const std::string& path)
{
  const ComScope com;
  // Declared before the interfaces so that they are all released before COM ends.
  Held<IWICImagingFactory> factory;
  Held<IWICBitmapDecoder> decoder;
  Held<IWICBitmapFrameDecode> frame;
  Held<IWICFormatConverter> converter;

  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory.object))))
    return failedAt("CoCreateInstance(WICImagingFactory)");

  const int wideLength = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  if (wideLength <= 0)
    return failedAt("MultiByteToWideChar");
  // The length includes the terminating null, as -1 was passed: "a.png" gives 6.
  std::wstring widePath(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &widePath[0], wideLength);
  if (FAILED(factory->CreateDecoderFromFilename(widePath.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                                &decoder.object)))
    return failedAt("CreateDecoderFromFilename");
  if (FAILED(decoder->GetFrame(0, &frame.object)))
    return failedAt("GetFrame");
  if (FAILED(factory->CreateFormatConverter(&converter.object)))
    return failedAt("CreateFormatConverter");
  if (FAILED(converter->Initialize(frame.object, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return failedAt("FormatConverter::Initialize");

  DecodedImage image;
  if (FAILED(converter->GetSize(&image.width, &image.height)))
    return failedAt("GetSize");
  // Four bytes a pixel with no row padding: 256x256 gives a stride of 1024 and 262144 bytes.
  const UINT stride = image.width * 4;
  image.rgba.resize(static_cast<size_t>(stride) * image.height);
  if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(image.rgba.size()), image.rgba.data())))
    return failedAt("CopyPixels");
  // Set last, so every earlier return leaves it false.
  image.decoded = true;
  return image;
}

} // namespace smoke
