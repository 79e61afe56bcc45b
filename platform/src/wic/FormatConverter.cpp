/*
 * Presents an existing RGBA bitmap source through the converter interface without touching a
 * pixel. Initialize must succeed once first; after that, size and pixel requests go straight to
 * the source, and until then they are refused.
 */
#include "FormatConverter.h"

namespace d3dgl::wic
{

FormatConverter::FormatConverter() : ComObject("IWICFormatConverter") {}

HRESULT FormatConverter::Initialize(IWICBitmapSource* newSource, REFWICPixelFormatGUID format,
                                    WICBitmapDitherType /*dither*/, IWICPalette* /*palette*/,
                                    double /*alphaThresholdPercent*/, WICBitmapPaletteType /*paletteType*/)
{
  // The source is set only on success, so a converter cannot be pointed at a second one, but a
  // failed attempt may be repeated.
  if (source)
    return WINCODEC_ERR_WRONGSTATE;
  if (!newSource)
    return E_INVALIDARG;
  if (shouldFail("Initialize"))
    return E_FAIL;

  WICPixelFormatGUID sourceFormat = {};
  const HRESULT queried = newSource->GetPixelFormat(&sourceFormat);
  if (FAILED(queried))
    return queried;
  // Both ends must be 32bppRGBA, because CopyPixels hands over the source's bytes as they are.
  if (format != GUID_WICPixelFormat32bppRGBA || sourceFormat != GUID_WICPixelFormat32bppRGBA)
    return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;

  source = orvane::ComRef<IWICBitmapSource>(newSource);
  return S_OK;
}

HRESULT FormatConverter::GetSize(UINT* width, UINT* height)
{
  if (!source)
    return WINCODEC_ERR_NOTINITIALIZED;
  if (shouldFail("GetSize"))
    return E_FAIL;
  return source->GetSize(width, height);
}

HRESULT FormatConverter::GetPixelFormat(WICPixelFormatGUID* format)
{
  if (!source)
    return WINCODEC_ERR_NOTINITIALIZED;
  if (!format)
    return E_INVALIDARG;
  *format = GUID_WICPixelFormat32bppRGBA;
  return S_OK;
}

HRESULT FormatConverter::CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer)
{
  if (!source)
    return WINCODEC_ERR_NOTINITIALIZED;
  if (shouldFail("CopyPixels"))
    return E_FAIL;
  return source->CopyPixels(rect, stride, bufferSize, buffer);
}

} // namespace d3dgl::wic
