#include "PngFile.h"

#include <cerrno>
#include <csetjmp>
#include <new>

#include <png.h>
#include <sys/stat.h>
#include <wincodec.h>

namespace d3dgl::wic
{
namespace
{

constexpr std::size_t signatureBytes = 8;

[[noreturn]] void onPngError(png_structp png, png_const_charp /*message*/)
{
  png_longjmp(png, 1);
}
void onPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// One libpng read pass over a stream positioned just after the signature.
class PngReadSession
{
public:
  explicit PngReadSession(std::FILE* stream)
  {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (png)
      info = png_create_info_struct(png);
    if (png && info)
    {
      png_init_io(png, stream);
      png_set_sig_bytes(png, static_cast<int>(signatureBytes));
    }
  }
  ~PngReadSession() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  PngReadSession(const PngReadSession&) = delete;
  PngReadSession& operator=(const PngReadSession&) = delete;

  bool ready() const { return png && info; }

  png_structp png = nullptr;
  png_infop info = nullptr;
};

// libpng reports errors by longjmp back to here. The jump skips every frame between this one and
// the failing libpng call, so `steps` may call libpng and store plain values but must not create
// anything with a destructor. GCC never inlines a function that calls setjmp.
template <class Steps>
bool runGuarded(png_structp png, Steps&& steps)
{
  if (setjmp(png_jmpbuf(png)))
    return false;
  steps();
  return true;
}

HRESULT openError(int error)
{
  switch (error)
  {
  case ENOENT:
  case ENOTDIR: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  case EACCES:
  case EISDIR: return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  default: return E_FAIL;
  }
}

bool readHeaderSize(PngReadSession& session, png_uint_32& width, png_uint_32& height)
{
  return runGuarded(session.png,
                    [&]
                    {
                      png_read_info(session.png, session.info);
                      width = png_get_image_width(session.png, session.info);
                      height = png_get_image_height(session.png, session.info);
                    });
}

} // namespace

PngFile::PngFile(Stream stream, UINT width, UINT height)
  : stream(std::move(stream)), imageWidth(width), imageHeight(height)
{
}

HRESULT PngFile::open(const std::string& path, std::shared_ptr<PngFile>& file)
{
  Stream stream(std::fopen(path.c_str(), "rb"));
  if (!stream)
    return openError(errno);

  // Opening a folder for reading works here but not on Windows.
  struct stat status = {};
  if (fstat(fileno(stream.get()), &status) == 0 && S_ISDIR(status.st_mode))
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);

  png_byte signature[signatureBytes] = {};
  if (std::fread(signature, 1, signatureBytes, stream.get()) != signatureBytes ||
      png_sig_cmp(signature, 0, signatureBytes) != 0)
    return WINCODEC_ERR_COMPONENTNOTFOUND;

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  {
    PngReadSession session(stream.get());
    if (!session.ready())
      return E_OUTOFMEMORY;
    if (!readHeaderSize(session, width, height))
      return WINCODEC_ERR_BADIMAGE;
  }

  // The stream moves into the new object only once its memory is there.
  file.reset(new (std::nothrow) PngFile(std::move(stream), width, height));
  return file ? S_OK : E_OUTOFMEMORY;
}

HRESULT PngFile::decodeRgba(std::vector<BYTE>& pixels) const
{
  std::lock_guard<std::mutex> guard(streamLock);
  if (std::fseek(stream.get(), static_cast<long>(signatureBytes), SEEK_SET) != 0)
    return WINCODEC_ERR_BADIMAGE;

  PngReadSession session(stream.get());
  if (!session.ready())
    return E_OUTOFMEMORY;

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  if (!readHeaderSize(session, width, height))
    return WINCODEC_ERR_BADIMAGE;
  // The file may have been rewritten since the header was reported to the caller.
  if (width != imageWidth || height != imageHeight)
    return WINCODEC_ERR_BADIMAGE;

  const std::uint64_t rowBytes = std::uint64_t{width} * 4;
  if (rowBytes * height > maxDecodedBytes)
    return E_OUTOFMEMORY;

  png_size_t decodedRowBytes = 0;
  const bool transformed =
    runGuarded(session.png,
               [&]
               {
                 png_set_expand(session.png); // palette to RGB, grey below 8 bits to 8, tRNS to alpha
                 png_set_scale_16(session.png);
                 png_set_gray_to_rgb(session.png);
                 png_set_add_alpha(session.png, 0xFF, PNG_FILLER_AFTER);
                 png_set_interlace_handling(session.png);
                 png_read_update_info(session.png, session.info);
                 decodedRowBytes = png_get_rowbytes(session.png, session.info);
               });
  if (!transformed || decodedRowBytes != rowBytes)
    return WINCODEC_ERR_BADIMAGE;

  std::vector<BYTE> image;
  std::vector<png_bytep> rows;
  try
  {
    image.resize(rowBytes * height);
    rows.resize(height);
  }
  catch (const std::bad_alloc&)
  {
    return E_OUTOFMEMORY;
  }
  for (png_uint_32 row = 0; row < height; ++row)
    rows[row] = image.data() + row * rowBytes;

  // Trailing chunks after the pixel data are not read: a file cut after its last row still
  // yields the whole image.
  if (!runGuarded(session.png, [&] { png_read_image(session.png, rows.data()); }))
    return WINCODEC_ERR_BADIMAGE;

  pixels = std::move(image);
  return S_OK;
}

} // namespace d3dgl::wic
