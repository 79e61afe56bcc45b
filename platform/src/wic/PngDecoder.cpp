/*
 * Hands out the PNG's single image as frame 0; every successful call creates a new frame sharing
 * the decoder's open file, and other indexes are refused.
 */
#include "PngDecoder.h"

#include <new>

#include "wic/PngFrame.h"

namespace d3dgl::wic
{

PngDecoder::PngDecoder(std::shared_ptr<PngFile> file) : ComObject("IWICBitmapDecoder"), file(std::move(file)) {}

HRESULT PngDecoder::GetFrame(UINT index, IWICBitmapFrameDecode** frame)
{
  if (!frame)
    return E_INVALIDARG;
  *frame = nullptr;
  if (index != 0)
    return E_INVALIDARG;
  if (shouldFail("GetFrame"))
    return E_FAIL;
  *frame = new (std::nothrow) PngFrame(file);
  return *frame ? S_OK : E_OUTOFMEMORY;
}

} // namespace d3dgl::wic
