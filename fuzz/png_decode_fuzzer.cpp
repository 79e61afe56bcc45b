// The emblem loader's path through the imaging component, on arbitrary file contents: open,
// first frame, conversion to 32-bit RGBA, size check (1..4096 a side) and the pixel copy. Any
// file must give a clean result, and every imaging object must be gone afterwards.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <objbase.h>
#include <wincodec.h>

#include "standin/testing.h"

namespace
{
constexpr UINT largestSide = 4096;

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

// One file per process, removed when the process ends.
struct ScratchFile
{
  ~ScratchFile() { std::remove(path.c_str()); }
  const std::string path = "/tmp/orvane-png-fuzz-" + std::to_string(getpid()) + ".png";
};

const std::string& imagePath()
{
  static const ScratchFile file;
  return file.path;
}

// Paths here are ASCII, so widening is a plain copy.
std::wstring widen(const std::string& text)
{
  return std::wstring(text.begin(), text.end());
}

void decode()
{
  Held<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory.object))))
    std::abort();
  Held<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromFilename(widen(imagePath()).c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnLoad, &decoder.object)))
    return;
  Held<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, &frame.object)))
    return;
  Held<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(&converter.object)))
    return;
  if (FAILED(converter->Initialize(frame.object, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return;
  UINT width = 0;
  UINT height = 0;
  if (FAILED(converter->GetSize(&width, &height)) || width < 1 || width > largestSide || height < 1 ||
      height > largestSide)
    return;
  const UINT stride = width * 4;
  std::vector<BYTE> pixels(static_cast<std::size_t>(stride) * height, 0);
  converter->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  (void)comStarted;

  std::FILE* file = std::fopen(imagePath().c_str(), "wb");
  if (!file)
    std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  const int live = standin::liveObjects();
  decode();
  if (standin::liveObjects() != live)
    std::abort();
  return 0;
}
