// Kodi's side of drawing: a Direct3D 11 device, a render target bound on its immediate
// context, and read-back of what the add-on drew. Speaks only the Direct3D 11 API, so it
// runs on Windows as well as on the Linux Direct3D 11 layer.
#pragma once

#include <cstdint>
#include <vector>

#include <d3d11.h>

#include "orvane/ComRef.h"

namespace host
{

struct Image
{
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba; // rows top to bottom, 4 bytes a pixel

  const std::uint8_t* pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

class RenderTarget
{
public:
  // Throws std::runtime_error when no device or target can be made.
  RenderTarget(int width, int height);
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  ID3D11Device* device() const { return d3dDevice.get(); }
  ID3D11DeviceContext* context() const { return d3dContext.get(); }
  // The target's texture, for copies into it.
  ID3D11Texture2D* texture() const { return targetTexture.get(); }
  int width() const { return targetWidth; }
  int height() const { return targetHeight; }

  // Binds the target and a viewport over all of it, as Kodi has them when it asks for a frame.
  void bind();
  void clear(float r, float g, float b, float a);
  Image read();

private:
  int targetWidth;
  int targetHeight;
  orvane::ComRef<ID3D11Device> d3dDevice;
  orvane::ComRef<ID3D11DeviceContext> d3dContext;
  orvane::ComRef<ID3D11Texture2D> targetTexture;
  orvane::ComRef<ID3D11RenderTargetView> view;
  orvane::ComRef<ID3D11Texture2D> staging;
};

} // namespace host
