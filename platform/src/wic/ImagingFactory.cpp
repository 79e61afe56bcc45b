/*
 * Entry point for loading images: the factory opens PNG files as decoders and creates format
 * converters. Both creation methods clear the output pointer before doing any work that can fail,
 * so a caller that passed a valid pointer finds null after an error.
 */
#include "ImagingFactory.h"

#include <new>
#include <string>

#include "ComObject.h"
#include "com/Utf8.h"
#include "wic/FormatConverter.h"
#include "wic/PngDecoder.h"
#include "wic/PngFile.h"

namespace d3dgl::wic
{
namespace
{

class ImagingFactory final : public ComObject<IWICImagingFactory>
{
public:
  ImagingFactory() : ComObject("IWICImagingFactory") {}

  HRESULT STDMETHODCALLTYPE CreateDecoderFromFilename(LPCWSTR fileName, const GUID* /*vendor*/, DWORD desiredAccess,
                                                      WICDecodeOptions metadataOptions,
                                                      IWICBitmapDecoder** decoder) override
  {
    if (!decoder)
      return E_INVALIDARG;
    *decoder = nullptr;
    // Decoders only read; a preferred vendor is a hint and there is only one PNG decoder.
    if (!fileName || desiredAccess != GENERIC_READ ||
        (metadataOptions != WICDecodeMetadataCacheOnDemand && metadataOptions != WICDecodeMetadataCacheOnLoad))
      return E_INVALIDARG;
    if (shouldFail("CreateDecoderFromFilename"))
      return E_FAIL;

    std::string path;
    // The file layer takes UTF-8 paths, so a name that cannot be converted is rejected before any
    // file is opened.
    if (!wideToUtf8(fileName, path))
      return E_INVALIDARG;
    std::shared_ptr<PngFile> file;
    // Opening already reads the signature and header, so a missing file or a non-PNG fails here,
    // while damaged pixel data shows up only on decoding.
    const HRESULT opened = PngFile::open(path, file);
    if (FAILED(opened))
      return opened;

    *decoder = new (std::nothrow) PngDecoder(std::move(file));
    // The non-throwing new turns exhausted memory into a result code instead of an exception
    // crossing the COM boundary.
    return *decoder ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT STDMETHODCALLTYPE CreateFormatConverter(IWICFormatConverter** converter) override
  {
    if (!converter)
      return E_INVALIDARG;
    *converter = nullptr;
    if (shouldFail("CreateFormatConverter"))
      return E_FAIL;
    *converter = new (std::nothrow) FormatConverter();
    return *converter ? S_OK : E_OUTOFMEMORY;
  }

protected:
  bool answers(REFIID iid) const override { return iid == IID_IWICImagingFactory; }
};

} // namespace

IWICImagingFactory* createImagingFactory()
{
  return new (std::nothrow) ImagingFactory();
}

} // namespace d3dgl::wic
