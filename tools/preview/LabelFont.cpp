/*
 * Loads one font at one pixel height and blends text into RGBA images, glyph by glyph. The pen
 * starts at the given x and moves right by each loaded glyph's advance, and width sums the same
 * advances, so a caller can measure a label before placing it. Both load glyphs into the face's
 * single glyph slot, so a glyph is valid until the next load.
 */
#include "LabelFont.h"

#include "Failure.h"

namespace preview
{

// A throwing constructor never reaches the destructor, so the failure paths release what was
// opened, the face before the library that owns it. The face is still null when opening the file
// failed, and set when choosing the size failed.
LabelFont::LabelFont(const std::string& fontFile, int pixelHeight)
{
  const auto cannot = [&fontFile]
  { return Failure(exitFailure, "cannot load the label font '" + fontFile + "' (apt-get install fonts-dejavu-core)"); };
  if (FT_Init_FreeType(&library) != 0)
    throw cannot();
  if (FT_New_Face(library, fontFile.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, pixelHeight) != 0)
  {
    if (face)
      FT_Done_Face(face);
    FT_Done_FreeType(library);
    throw cannot();
  }
}

LabelFont::~LabelFont()
{
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

int LabelFont::ascent() const
{
  // FreeType gives metrics in 64ths of a pixel, so a value of 832 becomes 13 whole pixels.
  return static_cast<int>(face->size->metrics.ascender >> 6);
}

int LabelFont::width(const std::string& text)
{
  int advance = 0;
  for (unsigned char c : text)
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0)
      advance += static_cast<int>(face->glyph->advance.x >> 6);
  return advance;
}

void LabelFont::draw(host::Image& image, int x, int baselineY, const std::string& text, Colour colour)
{
  int penX = x;
  for (unsigned char c : text)
  {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
      continue;
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const int left = penX + glyph->bitmap_left;
    const int top = baselineY - glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row)
    {
      const int y = top + static_cast<int>(row);
      if (y < 0 || y >= image.height)
        continue;
      for (unsigned column = 0; column < bitmap.width; ++column)
      {
        const int px = left + static_cast<int>(column);
        if (px < 0 || px >= image.width)
          continue;
        // Rows lie pitch bytes apart, which can be more than the glyph's width.
        const unsigned coverage = bitmap.buffer[row * bitmap.pitch + column];
        std::uint8_t* pixel = &image.rgba[(static_cast<size_t>(y) * image.width + px) * 4];
        const unsigned char channels[3] = {colour.r, colour.g, colour.b};
        // Coverage 0 keeps the pixel and 255 replaces it; adding 127 rounds to nearest. Colour 200
        // over 100 at coverage 128 gives (25600 + 12700 + 127) / 255 = 150.
        for (int i = 0; i < 3; ++i)
          pixel[i] = static_cast<std::uint8_t>((channels[i] * coverage + pixel[i] * (255 - coverage) + 127) / 255);
        pixel[3] = 255;
      }
    }
    penX += static_cast<int>(glyph->advance.x >> 6);
  }
}

} // namespace preview
