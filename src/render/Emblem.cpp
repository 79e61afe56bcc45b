#include <vector>

#include <objbase.h>
#include <wincodec.h>

#include "OrvaneVisuals.h"

namespace
{
constexpr UINT largestSide = 4096;

// Holds one reference and gives it back on every way out.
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

std::vector<wchar_t> widen(const std::string& text)
{
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::vector<wchar_t> wide(static_cast<size_t>(needed > 0 ? needed : 1), L'\0');
  if (needed > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), needed);
  return wide;
}
} // namespace

bool OrvaneVisuals::loadEmblem()
{
  comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));

  // Declared in release order: the texture goes first, the factory last.
  Held<IWICImagingFactory> factory;
  Held<IWICBitmapDecoder> decoder;
  Held<IWICBitmapFrameDecode> frame;
  Held<IWICFormatConverter> converter;
  Held<ID3D11Texture2D> texture;

  const HRESULT factoryResult = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_IWICImagingFactory, reinterpret_cast<void**>(&factory.object));
  const std::vector<wchar_t> path = widen(kodi::addon::GetAddonPath("resources/icon.png"));
  if (FAILED(factoryResult) || !factory.object)
    return false;

  if (FAILED(factory->CreateDecoderFromFilename(path.data(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                                &decoder.object)))
    return false;
  if (FAILED(decoder->GetFrame(0, &frame.object)))
    return false;
  if (FAILED(factory->CreateFormatConverter(&converter.object)))
    return false;
  if (FAILED(converter->Initialize(frame.object, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return false;

  UINT width = 0;
  UINT height = 0;
  if (FAILED(converter->GetSize(&width, &height)) || width < 1 || width > largestSide || height < 1 ||
      height > largestSide)
    return false;

  const UINT stride = width * 4;
  std::vector<BYTE> pixels(static_cast<size_t>(stride) * height, 0);
  if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data())))
    return false;

  D3D11_TEXTURE2D_DESC desc = {};
  desc.Width = width;
  desc.Height = height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.SampleDesc.Quality = 0;
  desc.Usage = D3D11_USAGE_IMMUTABLE;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  const D3D11_SUBRESOURCE_DATA initial = {pixels.data(), stride, 0};
  if (FAILED(device->CreateTexture2D(&desc, &initial, &texture.object)))
    return false;

  return SUCCEEDED(device->CreateShaderResourceView(texture.object, nullptr, &emblemView));
}
