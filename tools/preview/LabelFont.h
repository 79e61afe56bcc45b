// Draws short lines of text into an RGBA image with FreeType and a system TrueType font.
#pragma once

#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "RenderTarget.h"

namespace preview
{

struct Colour
{
  unsigned char r, g, b;
};

class LabelFont
{
public:
  static constexpr const char* defaultFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

  // Throws Failure(exitFailure) when the font cannot be loaded.
  LabelFont(const std::string& fontFile, int pixelHeight);
  ~LabelFont();
  LabelFont(const LabelFont&) = delete;
  LabelFont& operator=(const LabelFont&) = delete;

  int width(const std::string& text);
  int ascent() const;
  // Draws `text` with its baseline at `baselineY`, clipped to the image.
  void draw(host::Image& image, int x, int baselineY, const std::string& text, Colour colour);

private:
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

} // namespace preview
