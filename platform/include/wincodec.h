// The Windows Imaging Component on Linux: the part of the API the add-on calls to
// decode its icon. Names, values and signatures follow the Windows API; only PNG is decoded.
#pragma once

#include <windows.h>

using WICPixelFormatGUID = GUID;
using REFWICPixelFormatGUID = const GUID&;

// A position and a size, where RECT holds edges: X 2 with Width 3 covers columns 2 to 4.
struct WICRect
{
  INT X;
  INT Y;
  INT Width;
  INT Height;
};

enum WICDecodeOptions
{
  WICDecodeMetadataCacheOnDemand = 0,
  WICDecodeMetadataCacheOnLoad = 1,
};

enum WICBitmapDitherType
{
  WICBitmapDitherTypeNone = 0,
};

enum WICBitmapPaletteType
{
  WICBitmapPaletteTypeCustom = 0,
};

// Each of these codes has its top bit set, so the signed value is negative and FAILED holds for
// it.
constexpr HRESULT WINCODEC_ERR_WRONGSTATE = static_cast<HRESULT>(0x88982F04u);
constexpr HRESULT WINCODEC_ERR_NOTINITIALIZED = static_cast<HRESULT>(0x88982F0Cu);
constexpr HRESULT WINCODEC_ERR_COMPONENTNOTFOUND = static_cast<HRESULT>(0x88982F50u);
constexpr HRESULT WINCODEC_ERR_BADIMAGE = static_cast<HRESULT>(0x88982F60u);
constexpr HRESULT WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT = static_cast<HRESULT>(0x88982F80u);
constexpr HRESULT WINCODEC_ERR_INSUFFICIENTBUFFER = static_cast<HRESULT>(0x88982F8Cu);

extern "C" D3DGL_API const CLSID CLSID_WICImagingFactory;
extern "C" D3DGL_API const GUID GUID_WICPixelFormat32bppRGBA;

extern "C" D3DGL_API const IID IID_IWICImagingFactory;
extern "C" D3DGL_API const IID IID_IWICBitmapSource;
extern "C" D3DGL_API const IID IID_IWICBitmapFrameDecode;
extern "C" D3DGL_API const IID IID_IWICBitmapDecoder;
extern "C" D3DGL_API const IID IID_IWICFormatConverter;

// Accepted by IWICFormatConverter::Initialize; this one has no palettes to offer.
struct IWICPalette;

// Base of both frames and converters, so a converter can read from either.
struct IWICBitmapSource : IUnknown
{
  virtual HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) = 0;
  // As in the Windows API, stride counts bytes from one row to the next and a null rect asks for
  // the whole bitmap: 32-bit pixels 10 wide need a stride of at least 40.
  virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) = 0;

protected:
  ~IWICBitmapSource() = default;
};

// Adds no method of its own; the separate type gives a decoded frame its own IID.
struct IWICBitmapFrameDecode : IWICBitmapSource
{
protected:
  ~IWICBitmapFrameDecode() = default;
};

// Being a source itself, it is read through the inherited CopyPixels once Initialize has tied it
// to a source and a target format.
struct IWICFormatConverter : IWICBitmapSource
{
  virtual HRESULT STDMETHODCALLTYPE Initialize(IWICBitmapSource* source, REFWICPixelFormatGUID format,
                                               WICBitmapDitherType dither, IWICPalette* palette,
                                               double alphaThresholdPercent, WICBitmapPaletteType paletteType) = 0;

protected:
  ~IWICFormatConverter() = default;
};

// Not a bitmap source: pixels are reached through a frame.
struct IWICBitmapDecoder : IUnknown
{
  virtual HRESULT STDMETHODCALLTYPE GetFrame(UINT index, IWICBitmapFrameDecode** frame) = 0;

protected:
  ~IWICBitmapDecoder() = default;
};

// Where decoding starts: file to decoder, decoder to frame, frame through a converter, then
// CopyPixels. The interfaces handed out on the way need a Release from their receiver.
struct IWICImagingFactory : IUnknown
{
  virtual HRESULT STDMETHODCALLTYPE CreateDecoderFromFilename(LPCWSTR fileName, const GUID* vendor, DWORD desiredAccess,
                                                              WICDecodeOptions metadataOptions,
                                                              IWICBitmapDecoder** decoder) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateFormatConverter(IWICFormatConverter** converter) = 0;

protected:
  ~IWICImagingFactory() = default;
};
