// The PNG decoder: one frame, the image itself.
#pragma once

#include <memory>

#include <wincodec.h>

#include "ComObject.h"
#include "wic/PngFile.h"

namespace d3dgl::wic
{

class PngDecoder final : public ComObject<IWICBitmapDecoder>
{
public:
  explicit PngDecoder(std::shared_ptr<PngFile> file);

  HRESULT STDMETHODCALLTYPE GetFrame(UINT index, IWICBitmapFrameDecode** frame) override;

protected:
  bool answers(REFIID iid) const override { return iid == IID_IWICBitmapDecoder; }

private:
  std::shared_ptr<PngFile> file;
};

} // namespace d3dgl::wic
