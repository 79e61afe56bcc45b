// PNG decoding through the imaging component, called the way the add-on calls it. The PNG
// fixtures are written with libpng into a temporary folder.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <objbase.h>
#include <png.h>
#include <wincodec.h>

#include "d3dgl/testing.h"
#include "orvane/ComRef.h"
#include "support/Leftovers.h"

namespace
{

namespace fs = std::filesystem;

using orvane::ComRef;

// One PNG to be written by writePng; the defaults describe a 1x1 8-bit RGB image, so builders set
// only what differs. An empty palette, an empty paletteAlpha or an unset transparentColour leaves
// the matching chunk out of the file.
struct PngFixture
{
  png_uint_32 width = 1;
  png_uint_32 height = 1;
  int bitDepth = 8;
  int colorType = PNG_COLOR_TYPE_RGB;
  std::vector<png_byte> data; // the rows as stored in the file: packed, 16-bit samples big-endian
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;
  std::optional<png_color_16> transparentColour;
  bool interlaced = false;
};

// Samples per pixel as stored in the file. Grey and palette images both fall to the default,
// because a palette pixel is a single index, not a colour.
int channels(int colorType)
{
  switch (colorType)
  {
  case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
  case PNG_COLOR_TYPE_RGB: return 3;
  case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
  default: return 1;
  }
}

// libpng errors longjmp back here; nothing in this frame has a destructor.
bool writeRows(png_structp png, png_infop info, const PngFixture& fixture, png_bytepp rows, png_uint_32 rowCount)
{
  // setjmp returns 0 on the first pass and non-zero when a libpng call below fails, so any write
  // error ends up here as false.
  if (setjmp(png_jmpbuf(png)))
    return false;
  // The header goes first because libpng checks the palette and transparency calls that follow
  // against its colour type and bit depth.
  png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colorType,
               fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!fixture.palette.empty())
    png_set_PLTE(png, info, fixture.palette.data(), static_cast<int>(fixture.palette.size()));
  if (!fixture.paletteAlpha.empty())
    png_set_tRNS(png, info, fixture.paletteAlpha.data(), static_cast<int>(fixture.paletteAlpha.size()), nullptr);
  if (fixture.transparentColour)
    png_set_tRNS(png, info, nullptr, 0, &*fixture.transparentColour);
  png_write_info(png, info);
  // png_write_image reads as many row pointers as the header declares, so it fits only when every
  // row exists; it also performs the interlace passes itself.
  if (rowCount == fixture.height)
  {
    png_write_image(png, rows);
    png_write_end(png, nullptr);
  }
  else
  {
    // A short fixture gets just the rows it has and no end chunk. This path does no interlace
    // handling, so such a fixture must not be interlaced.
    for (png_uint_32 row = 0; row < rowCount; ++row)
      png_write_row(png, rows[row]);
  }
  return true;
}

// Writes `fixture`. When its data holds fewer rows than its height, the file ends after the last
// full chunk of compressed data that libpng put out for them.
void writePng(const fs::path& path, const PngFixture& fixture)
{
  // Rounds up to whole bytes, since PNG pads each row separately: 3 palette pixels of 4 bits are
  // 12 bits, and (12 + 7) / 8 gives 2 bytes.
  const std::size_t rowBytes = (std::size_t{fixture.width} * channels(fixture.colorType) * fixture.bitDepth + 7) / 8;
  ASSERT_EQ(fixture.data.size() % rowBytes, 0u);
  const auto rowCount = static_cast<png_uint_32>(fixture.data.size() / rowBytes);
  ASSERT_LE(rowCount, fixture.height);
  std::vector<png_bytep> rows(rowCount);
  // The row pointers aim straight into the fixture's own data. The cast only satisfies libpng's
  // non-const parameter type, and the fixture must outlive the write.
  for (png_uint_32 row = 0; row < rowCount; ++row)
    rows[row] = const_cast<png_bytep>(fixture.data.data()) + row * rowBytes;

  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool written = png && info;
  if (written)
  {
    png_init_io(png, file);
    written = writeRows(png, info, fixture, rows.data(), rowCount);
  }
  // Cleanup comes before the result is asserted, so a failed write still frees the structures and
  // closes the file. For a short fixture this also drops whatever compressed data libpng was still
  // holding.
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  ASSERT_TRUE(written);
}

// Lays samples out in PNG's byte order, high byte first: 0x00FF becomes 0x00, 0xFF.
std::vector<png_byte> bigEndian16(std::initializer_list<unsigned> samples)
{
  std::vector<png_byte> bytes;
  for (const unsigned sample : samples)
  {
    bytes.push_back(static_cast<png_byte>(sample >> 8));
    bytes.push_back(static_cast<png_byte>(sample & 0xFF));
  }
  return bytes;
}

// Pseudo-random bytes, which do not compress.
std::vector<png_byte> noise(std::size_t count)
{
  std::vector<png_byte> bytes(count);
  // The fixed seed makes every run write the same pixels, so the damage tests always hit the same
  // data.
  std::uint32_t state = 12345;
  for (png_byte& byte : bytes)
  {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of a generator that wraps at 2^32 repeat after very
    // short cycles.
    byte = static_cast<png_byte>(state >> 24);
  }
  return bytes;
}

// An RGBA image whose pixel data spans the middle of the file.
PngFixture noiseImage()
{
  PngFixture fixture;
  fixture.width = 32;
  fixture.height = 32;
  fixture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  fixture.data = noise(32 * 32 * 4);
  return fixture;
}

std::vector<char> readBytes(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the
// bytes are on disk before a decoder opens the path.
void writeBytes(const fs::path& path, const std::vector<char>& bytes)
{
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Converts the UTF-8 path to the wide string that the imaging interface takes.
std::wstring widePath(const fs::path& path)
{
  const std::string utf8 = path.string();
  // Passing -1 as the length counts the terminating null too, so the string keeps one extra L'\0'
  // at its end. Callers pass c_str(), where that does no harm.
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), needed);
  return wide;
}

// Outcome of one full decode. The pixels are packed four bytes each with no row padding, and stay
// empty if a step before the copy fails.
struct Decoded
{
  HRESULT result = E_FAIL; // the first failure, or S_OK
  UINT width = 0;
  UINT height = 0;
  std::vector<BYTE> rgba;
};

// Every object made and released in order, as the add-on's emblem loader does.
class WicPng : public testing::Test
{
protected:
  // A failed assertion here skips the test body but not TearDown, so TearDown has to cope with a
  // setup that stopped halfway.
  void SetUp() override
  {
    leftovers.reset();
    // mkdtemp writes the final name into this buffer, so it has to be a modifiable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/wic-png-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    // The outcome is remembered because only a successful CoInitializeEx may be paired with
    // CoUninitialize.
    comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                               reinterpret_cast<void**>(factory.put())),
              S_OK);
  }

  void TearDown() override
  {
    // The factory has to go before CoUninitialize, and before the leak check at the end, which
    // would otherwise run while it is still held.
    factory.reset();
    // Clears any failure injected by WicPngFault so that it cannot carry over into the next test.
    d3dgl::clearFaults();
    if (comStarted)
      CoUninitialize();
    fs::remove_all(folder);
    EXPECT_EQ(leftovers.text(), "") << "an imaging object was leaked";
  }

  // Returns the path even if writing failed. An ASSERT inside writePng only leaves writePng, so
  // the wrapper is there to report the failure against this helper as well.
  fs::path write(const PngFixture& fixture, const char* name = "image.png")
  {
    const fs::path path = folder / name;
    EXPECT_NO_FATAL_FAILURE(writePng(path, fixture));
    return path;
  }

  HRESULT openDecoder(const fs::path& path, IWICBitmapDecoder** decoder)
  {
    // The temporary wide string lives until the call returns, which is as long as the pointer to
    // it is needed here.
    return factory->CreateDecoderFromFilename(widePath(path).c_str(), nullptr, GENERIC_READ,
                                              WICDecodeMetadataCacheOnLoad, decoder);
  }

  // If Initialize fails, the converter that was already created stays in the caller's reference,
  // which must release it.
  HRESULT convert(IWICBitmapSource* frame, IWICFormatConverter** converter)
  {
    const HRESULT created = factory->CreateFormatConverter(converter);
    if (FAILED(created))
      return created;
    return (*converter)
      ->Initialize(frame, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                   WICBitmapPaletteTypeCustom);
  }

  // Runs the whole chain from file to pixels. The local references are destroyed in reverse order:
  // converter, then frame, then decoder.
  Decoded decode(const fs::path& path)
  {
    Decoded out;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    ComRef<IWICFormatConverter> converter;
    // Each step stores its code in out.result before testing it, and the chain stops at the first
    // failure, so the caller sees that step's code and no later call touches a null object.
    if (FAILED(out.result = openDecoder(path, decoder.put())) ||
        FAILED(out.result = decoder->GetFrame(0, frame.put())) ||
        FAILED(out.result = convert(frame.get(), converter.put())) ||
        FAILED(out.result = converter->GetSize(&out.width, &out.height)))
      return out;
    // Sized for tight rows, four bytes per pixel. If the copy then fails, rgba is full size but
    // not meaningful, so tests check result first.
    out.rgba.assign(std::size_t{out.width} * out.height * 4, 0);
    out.result = converter->CopyPixels(nullptr, out.width * 4, static_cast<UINT>(out.rgba.size()), out.rgba.data());
    return out;
  }

  Leftovers leftovers;
  fs::path folder;
  bool comStarted = false;
  ComRef<IWICImagingFactory> factory;
};

// One fixture and the exact RGBA bytes it must decode to.
struct FormatCase
{
  const char* name;
  PngFixture fixture;
  std::vector<BYTE> expected;
};

// Found by GoogleTest through argument-dependent lookup; it shows the case name in messages in
// place of a dump of the struct.
void PrintTo(const FormatCase& sample, std::ostream* out)
{
  *out << sample.name;
}

class WicPngFormat : public WicPng, public testing::WithParamInterface<FormatCase>
{
};

TEST_P(WicPngFormat, DecodesToStraightRgba)
{
  const FormatCase& sample = GetParam();
  const Decoded decoded = decode(write(sample.fixture));
  ASSERT_EQ(decoded.result, S_OK);
  EXPECT_EQ(decoded.width, sample.fixture.width);
  EXPECT_EQ(decoded.height, sample.fixture.height);
  EXPECT_EQ(decoded.rgba, sample.expected);
}

// One pixel per palette entry. Index 1 must come out as green with alpha 128, and index 2 keeps
// its blue although its alpha is 0.
PngFixture palette8()
{
  PngFixture fixture;
  fixture.width = 2;
  fixture.height = 2;
  fixture.colorType = PNG_COLOR_TYPE_PALETTE;
  fixture.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  fixture.paletteAlpha = {255, 128, 0}; // entries past the list stay opaque
  fixture.data = {0, 1, 2, 3};
  return fixture;
}

PngFixture palette4()
{
  PngFixture fixture;
  fixture.width = 3;
  fixture.bitDepth = 4;
  fixture.colorType = PNG_COLOR_TYPE_PALETTE;
  fixture.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  fixture.data = {0x20, 0x10}; // indices 2, 0, 1 and a padding nibble
  return fixture;
}

// A single grey row, since height stays at 1. Samples narrower than 8 bits must already be packed
// by the caller, leftmost pixel in the highest bits.
PngFixture grey(int bitDepth, png_uint_32 width, std::vector<png_byte> data)
{
  PngFixture fixture;
  fixture.width = width;
  fixture.bitDepth = bitDepth;
  fixture.colorType = PNG_COLOR_TYPE_GRAY;
  fixture.data = std::move(data);
  return fixture;
}

// Like grey, but for any colour type. The height is again 1, so a caller with more rows sets it
// afterwards.
PngFixture image(int colorType, int bitDepth, png_uint_32 width, std::vector<png_byte> data)
{
  PngFixture fixture;
  fixture.width = width;
  fixture.bitDepth = bitDepth;
  fixture.colorType = colorType;
  fixture.data = std::move(data);
  return fixture;
}

// The key equals the second pixel, 4, 5, 6. That pixel must turn fully transparent but keep its
// colour, while the first stays opaque.
PngFixture colourKeyed()
{
  PngFixture fixture = image(PNG_COLOR_TYPE_RGB, 8, 2, {1, 2, 3, 4, 5, 6});
  fixture.transparentColour = png_color_16{0, 4, 5, 6, 0};
  return fixture;
}

// Every pixel is different, so one put in the wrong place by deinterlacing shows up. At 5x3 the
// third Adam7 pass, which starts at row 4, holds no pixels, so an empty pass is covered too.
PngFixture interlaced()
{
  PngFixture fixture;
  fixture.width = 5;
  fixture.height = 3;
  fixture.interlaced = true;
  for (png_byte y = 0; y < 3; ++y)
    for (png_byte x = 0; x < 5; ++x)
      fixture.data.insert(fixture.data.end(),
                          {static_cast<png_byte>(x * 40), static_cast<png_byte>(y * 80), static_cast<png_byte>(x + y)});
  return fixture;
}

// Repeats the formulas of interlaced() and adds opaque alpha; the two must be changed together.
std::vector<BYTE> interlacedExpected()
{
  std::vector<BYTE> rgba;
  for (BYTE y = 0; y < 3; ++y)
    for (BYTE x = 0; x < 5; ++x)
      rgba.insert(rgba.end(), {static_cast<BYTE>(x * 40), static_cast<BYTE>(y * 80), static_cast<BYTE>(x + y), 255});
  return rgba;
}

INSTANTIATE_TEST_SUITE_P(
  Formats, WicPngFormat,
  testing::Values(
    FormatCase{
      "Palette8WithTransparency", palette8(), {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255}},
    FormatCase{"Palette4", palette4(), {70, 80, 90, 255, 10, 20, 30, 255, 40, 50, 60, 255}},
    FormatCase{"Grey8", grey(8, 3, {0, 100, 255}), {0, 0, 0, 255, 100, 100, 100, 255, 255, 255, 255, 255}},
    FormatCase{"Grey2", grey(2, 4, {0x1B}), {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
    // 0x00FF rounds to 1, where taking the high byte would give 0.
    FormatCase{
      "Grey16", grey(16, 3, bigEndian16({0x0000, 0x00FF, 0xFFFF})), {0, 0, 0, 255, 1, 1, 1, 255, 255, 255, 255, 255}},
    FormatCase{
      "GreyAlpha8", image(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, {10, 20, 200, 255}), {10, 10, 10, 20, 200, 200, 200, 255}},
    FormatCase{"Rgb8", image(PNG_COLOR_TYPE_RGB, 8, 2, {1, 2, 3, 250, 251, 252}), {1, 2, 3, 255, 250, 251, 252, 255}},
    FormatCase{"Rgb16", image(PNG_COLOR_TYPE_RGB, 16, 1, bigEndian16({0xFFFF, 0x0000, 0x8080})), {255, 0, 128, 255}},
    FormatCase{"RgbColourKey", colourKeyed(), {1, 2, 3, 255, 4, 5, 6, 0}},
    FormatCase{"RgbaStraightAlpha",
               image(PNG_COLOR_TYPE_RGB_ALPHA, 8, 2, {200, 100, 50, 0, 1, 2, 3, 128}),
               {200, 100, 50, 0, 1, 2, 3, 128}},
    FormatCase{"Rgba16",
               image(PNG_COLOR_TYPE_RGB_ALPHA, 16, 1, bigEndian16({0x1000, 0x2000, 0x3000, 0x8000})),
               {16, 32, 48, 128}},
    FormatCase{"InterlacedRgb8", interlaced(), interlacedExpected()}),
  [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(WicPng, DecodesAWideImageThatTheAddOnWouldRefuse)
{
  PngFixture fixture = image(PNG_COLOR_TYPE_RGB, 8, 4097, {});
  for (png_uint_32 x = 0; x < fixture.width; ++x)
    fixture.data.insert(fixture.data.end(), {static_cast<png_byte>(x), static_cast<png_byte>(x >> 8), 7});

  const Decoded decoded = decode(write(fixture));
  ASSERT_EQ(decoded.result, S_OK);
  EXPECT_EQ(decoded.width, 4097u);
  EXPECT_EQ(decoded.height, 1u);
  // Offset of the final pixel, x = 4096. Its low byte is 0 and its high byte 16, so the expected
  // colour proves that the row was not cut or wrapped at 4096.
  const std::size_t last = 4096 * 4;
  EXPECT_EQ(std::vector<BYTE>(decoded.rgba.begin() + last, decoded.rgba.end()), (std::vector<BYTE>{0, 16, 7, 255}));
}

TEST_F(WicPng, ReadsAPathOutsideAscii)
{
  // These characters take two and three bytes in UTF-8, so the file is found only if the path
  // survives the trip to wide characters and back.
  const fs::path nested = folder / u8"Müsik" / u8"音楽";
  fs::create_directories(nested);
  writePng(nested / "icon.png", grey(8, 1, {42}));
  const Decoded decoded = decode(nested / "icon.png");
  ASSERT_EQ(decoded.result, S_OK);
  EXPECT_EQ(decoded.rgba, (std::vector<BYTE>{42, 42, 42, 255}));
}

// The content decides, not the extension: an empty file named .png is refused with the same code
// as plain text. A folder reports access denied, and a failed open must leave the decoder null.
TEST_F(WicPng, FileErrorsAndOtherFormats)
{
  std::ofstream(folder / "notes.txt") << "not an image";
  std::ofstream(folder / "empty.png");
  // Just the opening bytes of a JPEG file, enough to be recognised as something other than PNG.
  writeBytes(folder / "jpeg.jpg", {'\xFF', '\xD8', '\xFF', '\xE0', 0, 16, 'J', 'F', 'I', 'F', 0});

  const struct
  {
    const char* name;
    HRESULT expected;
  } cases[] = {
    {"missing.png", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    {"notes.txt", WINCODEC_ERR_COMPONENTNOTFOUND},
    {"empty.png", WINCODEC_ERR_COMPONENTNOTFOUND},
    {"jpeg.jpg", WINCODEC_ERR_COMPONENTNOTFOUND},
    {".", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
  };
  for (const auto& sample : cases)
  {
    ComRef<IWICBitmapDecoder> decoder;
    EXPECT_EQ(openDecoder(folder / sample.name, decoder.put()), sample.expected) << sample.name;
    EXPECT_EQ(decoder.get(), nullptr) << sample.name;
  }
  // Pins the numeric value of the macro, so the comparisons above cannot agree on a wrong
  // constant.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), static_cast<HRESULT>(0x80070002u));
}

// A named way of spoiling the bytes of a valid file. The captureless lambdas below convert to this
// plain function pointer.
struct Damage
{
  const char* name;
  void (*apply)(std::vector<char>& bytes);
};

void PrintTo(const Damage& sample, std::ostream* out)
{
  *out << sample.name;
}

class WicPngDamaged : public WicPng, public testing::WithParamInterface<Damage>
{
};

// The failure may surface at any step, but it is a clean WINCODEC_ERR_BADIMAGE and every
// object is gone afterwards (checked in TearDown).
TEST_P(WicPngDamaged, FailsAsBadImage)
{
  const fs::path path = write(noiseImage());
  std::vector<char> bytes = readBytes(path);
  // Guarantees that the midpoint, where two of the cases cut or flip, lies well past the header
  // and inside the pixel data.
  ASSERT_GT(bytes.size(), 2048u);
  GetParam().apply(bytes);
  writeBytes(path, bytes);

  EXPECT_EQ(decode(path).result, WINCODEC_ERR_BADIMAGE);
}

// The signature, chunk length and chunk type take 16 bytes, then come four of width. Cutting at 20
// therefore loses the height, and byte 17 lies in the width, so flipping a bit there breaks the
// header checksum.
INSTANTIATE_TEST_SUITE_P(
  Cases, WicPngDamaged,
  testing::Values(Damage{"CutInsideHeader", [](std::vector<char>& bytes) { bytes.resize(20); }},
                  Damage{"DamagedHeader", [](std::vector<char>& bytes) { bytes[17] ^= 0x40; }},
                  Damage{"CutInsidePixelData", [](std::vector<char>& bytes) { bytes.resize(bytes.size() / 2); }},
                  Damage{"DamagedPixelData", [](std::vector<char>& bytes) { bytes[bytes.size() / 2] ^= 0x01; }}),
  [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(WicPng, FileCutAfterItsPixelDataStillDecodes)
{
  const PngFixture fixture = noiseImage();
  const fs::path path = write(fixture);
  std::vector<char> bytes = readBytes(path);
  bytes.resize(bytes.size() - 12); // the end chunk
  writeBytes(path, bytes);

  const Decoded decoded = decode(path);
  ASSERT_EQ(decoded.result, S_OK);
  // The fixture is already 8-bit RGBA, so decoding must give back its data byte for byte.
  EXPECT_EQ(decoded.rgba, fixture.data);
}

TEST_F(WicPng, HugeDeclaredSizeIsReportedButNeverAllocated)
{
  // A few rows of noise are enough for libpng to put out a chunk of pixel data.
  PngFixture fixture = grey(1, 100000, noise(8 * 100000 / 8));
  // Each row is 100000 / 8 = 12500 bytes, so the noise fills 8 rows of the 100000 declared.
  fixture.height = 100000;
  ASSERT_NO_FATAL_FAILURE(writePng(folder / "huge.png", fixture));

  ComRef<IWICBitmapDecoder> decoder;
  ComRef<IWICBitmapFrameDecode> frame;
  ComRef<IWICFormatConverter> converter;
  ASSERT_EQ(openDecoder(folder / "huge.png", decoder.put()), S_OK);
  ASSERT_EQ(decoder->GetFrame(0, frame.put()), S_OK);
  ASSERT_EQ(convert(frame.get(), converter.put()), S_OK);
  UINT width = 0;
  UINT height = 0;
  ASSERT_EQ(converter->GetSize(&width, &height), S_OK);
  EXPECT_EQ(width, 100000u);
  EXPECT_EQ(height, 100000u);

  BYTE pixel[4] = {};
  const WICRect corner = {0, 0, 1, 1};
  // Asking for one pixel still fails: the full image would need 100000 * 100000 * 4 bytes, about
  // 40 GB. Opening, converting and reading the size must all succeed before that.
  EXPECT_EQ(converter->CopyPixels(&corner, 4, 4, pixel), E_OUTOFMEMORY);
}

// One CopyPixels call on the 3x2 image. The size of copied also sets the size of the real buffer,
// so it must be no smaller than bufferSize. An unset rect passes null, meaning the whole image.
struct CopyCase
{
  const char* name;
  std::optional<WICRect> rect;
  UINT stride;
  UINT bufferSize;
  HRESULT expected;
  std::vector<BYTE> copied; // the buffer afterwards; 0xEE is untouched
};

void PrintTo(const CopyCase& sample, std::ostream* out)
{
  *out << sample.name;
}

class WicPngCopy : public WicPng, public testing::WithParamInterface<CopyCase>
{
};

// A 3x2 image whose bytes count up from 0, so every copied byte names its source.
TEST_P(WicPngCopy, ChecksRectangleStrideAndBufferSize)
{
  const CopyCase& sample = GetParam();
  std::vector<png_byte> counting(3 * 2 * 4);
  for (std::size_t i = 0; i < counting.size(); ++i)
    counting[i] = static_cast<png_byte>(i);
  PngFixture fixture = image(PNG_COLOR_TYPE_RGB_ALPHA, 8, 3, counting);
  fixture.height = 2;

  ComRef<IWICBitmapDecoder> decoder;
  ComRef<IWICBitmapFrameDecode> frame;
  ComRef<IWICFormatConverter> converter;
  ASSERT_EQ(openDecoder(write(fixture), decoder.put()), S_OK);
  ASSERT_EQ(decoder->GetFrame(0, frame.put()), S_OK);
  ASSERT_EQ(convert(frame.get(), converter.put()), S_OK);

  // The filler 0xEE lies outside the image's values 0 to 23, so a byte written where none should
  // be is always visible.
  std::vector<BYTE> buffer(sample.copied.size(), 0xEE);
  const WICRect* rect = sample.rect ? &*sample.rect : nullptr;
  EXPECT_EQ(converter->CopyPixels(rect, sample.stride, sample.bufferSize, buffer.data()), sample.expected);
  EXPECT_EQ(buffer, sample.copied);
}

std::vector<BYTE> untouched(std::size_t size)
{
  return std::vector<BYTE>(size, 0xEE);
}

// The last row needs no padding, so a stride of 16 needs 16 + 12 = 28 bytes, and a stride of 12
// needs 24, which makes 23 too short. The rectangle at 1, 1 starts at byte 1 * 12 + 1 * 4 = 16.
// Refused calls must write nothing.
INSTANTIATE_TEST_SUITE_P(
  Cases, WicPngCopy,
  testing::Values(CopyCase{"WholeImage", std::nullopt, 12, 24, S_OK, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                                      12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
                  CopyCase{"PaddedStrideLastRowShort", std::nullopt, 16, 28, S_OK, {0,    1,    2,  3,  4,  5,    6,
                                                                                    7,    8,    9,  10, 11, 0xEE, 0xEE,
                                                                                    0xEE, 0xEE, 12, 13, 14, 15,   16,
                                                                                    17,   18,   19, 20, 21, 22,   23}},
                  CopyCase{"Rectangle", WICRect{1, 1, 2, 1}, 8, 8, S_OK, {16, 17, 18, 19, 20, 21, 22, 23}},
                  CopyCase{"StrideBelowRow", std::nullopt, 11, 64, E_INVALIDARG, untouched(64)},
                  CopyCase{"BufferShort", std::nullopt, 12, 23, E_INVALIDARG, untouched(23)},
                  CopyCase{"RectanglePastEdge", WICRect{2, 0, 2, 1}, 8, 8, E_INVALIDARG, untouched(8)},
                  CopyCase{"RectangleNegative", WICRect{-1, 0, 1, 1}, 4, 4, E_INVALIDARG, untouched(4)},
                  CopyCase{"RectangleEmpty", WICRect{0, 0, 0, 1}, 4, 4, E_INVALIDARG, untouched(4)}),
  [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST_F(WicPng, RefusesMisuse)
{
  const fs::path path = write(grey(8, 1, {1}));
  ComRef<IWICBitmapDecoder> decoder;
  EXPECT_EQ(factory->CreateDecoderFromFilename(widePath(path).c_str(), nullptr, GENERIC_WRITE,
                                               WICDecodeMetadataCacheOnLoad, decoder.put()),
            E_INVALIDARG);
  ASSERT_EQ(openDecoder(path, decoder.put()), S_OK);

  ComRef<IWICBitmapFrameDecode> frame;
  // A PNG holds one picture, so 0 is the only valid frame index.
  EXPECT_EQ(decoder->GetFrame(1, frame.put()), E_INVALIDARG);
  ASSERT_EQ(decoder->GetFrame(0, frame.put()), S_OK);

  ComRef<IWICFormatConverter> converter;
  ASSERT_EQ(factory->CreateFormatConverter(converter.put()), S_OK);
  UINT width = 0;
  UINT height = 0;
  BYTE pixel[4] = {};
  EXPECT_EQ(converter->GetSize(&width, &height), WINCODEC_ERR_NOTINITIALIZED);
  EXPECT_EQ(converter->CopyPixels(nullptr, 4, 4, pixel), WINCODEC_ERR_NOTINITIALIZED);
  // IID_IUnknown serves as a GUID that is no pixel format. The refusal must leave the converter
  // uninitialised, since the next call has to succeed; only after that success is another
  // Initialize a wrong state.
  EXPECT_EQ(
    converter->Initialize(frame.get(), IID_IUnknown, WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom),
    WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
  EXPECT_EQ(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                  WICBitmapPaletteTypeCustom),
            S_OK);
  EXPECT_EQ(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                  WICBitmapPaletteTypeCustom),
            WINCODEC_ERR_WRONGSTATE);
}

TEST_F(WicPng, ConverterKeepsItsSourceAliveAfterEverythingElseIsReleased)
{
  const fs::path path = write(grey(8, 1, {9}));
  ComRef<IWICFormatConverter> converter;
  {
    // Decoder and frame references end with this block, so from then on the converter alone can
    // keep the frame alive.
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    ASSERT_EQ(openDecoder(path, decoder.put()), S_OK);
    ASSERT_EQ(decoder->GetFrame(0, frame.put()), S_OK);
    ASSERT_EQ(convert(frame.get(), converter.put()), S_OK);
  }
  factory.reset();
  EXPECT_EQ(d3dgl::liveObjects("IWICBitmapFrameDecode"), 1);

  BYTE pixel[4] = {};
  EXPECT_EQ(converter->CopyPixels(nullptr, 4, 4, pixel), S_OK);
  EXPECT_EQ(pixel[0], 9);
}

class WicPngFault : public WicPng, public testing::WithParamInterface<const char*>
{
};

TEST_P(WicPngFault, InjectedFailureSurfacesAndNothingLeaks)
{
  const fs::path path = write(grey(8, 1, {1}));
  // Set after the fixture's factory exists, so the failure hits a call made by decode.
  d3dgl::failCall(GetParam());
  EXPECT_EQ(decode(path).result, E_FAIL);
}

// These are the six calls decode makes, in its order, so each exit from its chain is taken once
// and the leak check in TearDown covers what was built up to there.
INSTANTIATE_TEST_SUITE_P(Operations, WicPngFault,
                         testing::Values("CreateDecoderFromFilename", "GetFrame", "CreateFormatConverter", "Initialize",
                                         "GetSize", "CopyPixels"));

} // namespace
