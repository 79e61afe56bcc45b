// The format converter. Frames already present 32bppRGBA, so converting to it passes the
// source's pixels through; other target formats are not offered.
#pragma once

#include <wincodec.h>

#include "ComObject.h"
#include "orvane/ComRef.h"

namespace d3dgl::wic
{

class FormatConverter final : public ComObject<IWICFormatConverter>
{
public:
  FormatConverter();

  HRESULT STDMETHODCALLTYPE Initialize(IWICBitmapSource* source, REFWICPixelFormatGUID format,
                                       WICBitmapDitherType dither, IWICPalette* palette, double alphaThresholdPercent,
                                       WICBitmapPaletteType paletteType) override;
  HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override;
  HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override;
  HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override;

protected:
  bool answers(REFIID iid) const override { return iid == IID_IWICBitmapSource || iid == IID_IWICFormatConverter; }

private:
  orvane::ComRef<IWICBitmapSource> source; // from Initialize on
};

} // namespace d3dgl::wic
