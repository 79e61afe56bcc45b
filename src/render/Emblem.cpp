/*
 * Decodes the icon into RGBA bytes, uploads them as an immutable texture and keeps a shader view
 * of it in emblemView.
 */
#include <objbase.h>

#include "OrvaneVisuals.h"
#include "render/ImageFile.h"
#include "render/Release.h"

bool OrvaneVisuals::loadEmblem()
{
  // Decoding needs COM on this thread. The result is remembered because each successful
  // CoInitializeEx, even on a thread already initialised, must be balanced by CoUninitialize.
  comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));

  const render::DecodedImage image = render::decodeImageFile(kodi::addon::GetAddonPath("resources/icon.png"));
  if (!image.decoded())
    return false;

  D3D11_TEXTURE2D_DESC desc = {};
  desc.Width = image.width;
  desc.Height = image.height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.SampleDesc.Quality = 0;
  desc.Usage = D3D11_USAGE_IMMUTABLE;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  const D3D11_SUBRESOURCE_DATA initial = {image.rgba.data(), image.width * 4, 0};
  ID3D11Texture2D* texture = nullptr;
  if (FAILED(device->CreateTexture2D(&desc, &initial, &texture)))
    return false;

  // The view holds the texture's only lasting reference.
  const bool viewed = SUCCEEDED(device->CreateShaderResourceView(texture, nullptr, &emblemView));
  render::release(texture);
  return viewed;
}
