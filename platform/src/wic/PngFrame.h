// The frame of a PNG file. It presents every PNG as 32bppRGBA (libpng expands palette, grey and
// 16-bit inputs while decoding) and decodes on the first CopyPixels, so that a caller can refuse
// an oversized image by its header alone.
#pragma once

#include <memory>
#include <vector>

#include <wincodec.h>

#include "ComObject.h"
#include "wic/PngFile.h"

namespace d3dgl::wic
{

class PngFrame final : public ComObject<IWICBitmapFrameDecode>
{
public:
  explicit PngFrame(std::shared_ptr<PngFile> file);

  HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override;
  HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override;
  HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override;

protected:
  bool answers(REFIID iid) const override { return iid == IID_IWICBitmapSource || iid == IID_IWICBitmapFrameDecode; }

private:
  std::shared_ptr<PngFile> file;
  std::vector<BYTE> pixels; // empty until decoded
};

} // namespace d3dgl::wic
