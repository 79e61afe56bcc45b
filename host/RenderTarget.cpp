/*
 * Creates a Direct3D 11 device with an offscreen colour texture to draw into and a second texture
 * the CPU can read. Drawing goes to the first through the immediate context; read copies it to the
 * second and then into an Image. The constructor leaves the target bound, and bind restores it
 * after other code has changed the context's target or viewport.
 */
#include "RenderTarget.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace host
{
namespace
{
void check(HRESULT result, const char* what)
{
  if (FAILED(result))
    throw std::runtime_error(std::string(what) + " failed");
}
} // namespace

RenderTarget::RenderTarget(int width, int height) : targetWidth(width), targetHeight(height)
{
  // Checked before the casts to UINT below, which would turn a negative size into a huge one.
  if (width < 1 || height < 1)
    throw std::runtime_error("a render target needs a positive size");
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
  check(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION, d3dDevice.put(),
                          nullptr, d3dContext.put()),
        "D3D11CreateDevice");

  D3D11_TEXTURE2D_DESC desc = {};
  desc.Width = static_cast<UINT>(width);
  desc.Height = static_cast<UINT>(height);
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
  check(d3dDevice->CreateTexture2D(&desc, nullptr, targetTexture.put()), "CreateTexture2D");
  check(d3dDevice->CreateRenderTargetView(targetTexture.get(), nullptr, view.put()), "CreateRenderTargetView");

  // The same description serves again because CopyResource needs matching size and format. A
  // staging texture allows no bind flags.
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  check(d3dDevice->CreateTexture2D(&desc, nullptr, staging.put()), "CreateTexture2D (staging)");
  bind();
}

RenderTarget::~RenderTarget()
{
  // Unbinds while the members still hold their references, so the context does not keep the view
  // alive. The context is set here, since a constructor that throws runs no destructor.
  d3dContext->OMSetRenderTargets(0, nullptr, nullptr);
}

void RenderTarget::bind()
{
  ID3D11RenderTargetView* const views[] = {view.get()};
  d3dContext->OMSetRenderTargets(1, views, nullptr);
  const D3D11_VIEWPORT viewport = {0.0f, 0.0f, static_cast<float>(targetWidth), static_cast<float>(targetHeight),
                                   0.0f, 1.0f};
  d3dContext->RSSetViewports(1, &viewport);
}

void RenderTarget::clear(float r, float g, float b, float a)
{
  const float colour[4] = {r, g, b, a};
  d3dContext->ClearRenderTargetView(view.get(), colour);
}

Image RenderTarget::read()
{
  d3dContext->CopyResource(staging.get(), targetTexture.get());
  D3D11_MAPPED_SUBRESOURCE mapped;
  // Without a do-not-wait flag, Map blocks until the GPU has finished the copy.
  check(d3dContext->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped), "Map (read-back)");
  Image image;
  image.width = targetWidth;
  image.height = targetHeight;
  image.rgba.resize(static_cast<size_t>(targetWidth) * targetHeight * 4);
  const size_t rowBytes = static_cast<size_t>(targetWidth) * 4;
  // Mapped rows may be padded, so each is copied alone: at width 100 a row has 400 bytes, and with
  // a RowPitch of 512 row 2 is read from byte 1024 and written to byte 800.
  for (int y = 0; y < targetHeight; ++y)
    std::memcpy(&image.rgba[y * rowBytes], static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                rowBytes);
  d3dContext->Unmap(staging.get(), 0);
  return image;
}

} // namespace host
