#include "PngWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "Failure.h"

namespace preview
{
namespace
{
struct FileCloser
{
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Owns libpng's write and info structures.
struct PngWrite
{
  png_structp png = nullptr;
  png_infop info = nullptr;

  PngWrite()
  {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png)
      info = png_create_info_struct(png);
  }
  ~PngWrite() { png_destroy_write_struct(&png, &info); }
  PngWrite(const PngWrite&) = delete;
  PngWrite& operator=(const PngWrite&) = delete;
};

// libpng reports errors by longjmp; kept apart from anything with a destructor of its own.
bool encode(PngWrite& writer, std::FILE* file, const host::Image& image, png_bytep* rows)
{
  if (setjmp(png_jmpbuf(writer.png)))
    return false;
  png_init_io(writer.png, file);
  png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
               8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Fast compression: these files are previews, and frame sequences can be long. One cheap row
  // filter instead of trying all five on every row halves the time per frame; after it, the
  // dark, smooth pictures are mostly runs, which run-length matching finds in a fifth less time
  // than level 1's search, in files no larger.
  png_set_filter(writer.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(writer.png, 1);
  png_set_compression_strategy(writer.png, Z_RLE);
  png_write_info(writer.png, writer.info);
  png_write_image(writer.png, rows);
  png_write_end(writer.png, nullptr);
  return true;
}
} // namespace

void writePng(const std::string& path, const host::Image& image)
{
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file)
    throw Failure(exitFailure, "cannot write '" + path + "': " + std::strerror(errno));

  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[y] = const_cast<png_bytep>(image.pixel(0, y));

  PngWrite writer;
  const bool written = writer.info && encode(writer, file.get(), image, rows.data());
  if (!written || std::fflush(file.get()) != 0 || std::ferror(file.get()))
    throw Failure(exitFailure, "cannot write '" + path + "': the PNG encoder or the disk failed");
}

} // namespace preview
