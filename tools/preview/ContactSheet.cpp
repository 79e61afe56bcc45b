/*
 * Shrinks pictures to equal tiles and lays them out in rows of up to four, with a label under
 * each. composeContactSheet takes the tile size from the first picture and fills the background,
 * then has scaleImage average the source pixels, blit copy the result and the font draw the label,
 * one tile at a time.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cstring>

namespace preview
{
namespace
{
constexpr int columnsPerRow = 4;
constexpr int maxTileWidth = 480;
constexpr int gap = 16;
constexpr int labelBand = 34;
constexpr Colour labelColour = {230, 230, 235};
constexpr std::uint8_t background[4] = {24, 24, 28, 255};

// Does not clip, so the target must have room for the whole source at left, top.
void blit(host::Image& target, const host::Image& source, int left, int top)
{
  const size_t rowBytes = static_cast<size_t>(source.width) * 4;
  for (int y = 0; y < source.height; ++y)
    std::memcpy(&target.rgba[(static_cast<size_t>(top + y) * target.width + left) * 4], source.pixel(0, y), rowBytes);
}
} // namespace

host::Image scaleImage(const host::Image& source, int width, int height)
{
  host::Image scaled;
  scaled.width = width;
  scaled.height = height;
  scaled.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
  {
    const int y0 = y * source.height / height;
    // Takes at least one source row, which matters when enlarging. Shrinking 1080 rows to 270
    // averages rows 4 to 7 for y = 1.
    const int y1 = std::max(y0 + 1, (y + 1) * source.height / height);
    for (int x = 0; x < width; ++x)
    {
      const int x0 = x * source.width / width;
      const int x1 = std::max(x0 + 1, (x + 1) * source.width / width);
      unsigned sum[4] = {};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c)
            sum[c] += source.pixel(sx, sy)[c];
      const unsigned count = static_cast<unsigned>((y1 - y0) * (x1 - x0));
      std::uint8_t* out = &scaled.rgba[(static_cast<size_t>(y) * width + x) * 4];
      // Half the count is added to round to nearest: a sum of 6 over 4 pixels gives 2, not 1.
      for (int c = 0; c < 4; ++c)
        out[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return scaled;
}

host::Image composeContactSheet(const std::vector<Tile>& tiles, LabelFont& font)
{
  host::Image sheet;
  if (tiles.empty())
    return sheet;

  const host::Image& first = tiles.front().image;
  const int tileWidth = std::min(first.width, maxTileWidth);
  // A first picture of 1920 x 1080 gives 480 x 270; later pictures are stretched to that size
  // whatever their shape.
  const int tileHeight = std::max(1, first.height * tileWidth / first.width);
  const int columns = std::min(columnsPerRow, static_cast<int>(tiles.size()));
  // Rounds up, so 5 tiles in 4 columns get 2 rows.
  const int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;

  sheet.width = gap + columns * (tileWidth + gap);
  sheet.height = gap + rows * (tileHeight + labelBand + gap);
  sheet.rgba.resize(static_cast<size_t>(sheet.width) * sheet.height * 4);
  for (size_t i = 0; i < sheet.rgba.size(); i += 4)
    std::memcpy(&sheet.rgba[i], background, 4);

  // Centres the ascent in the label band: an ascent of 14 puts the baseline 24 pixels below the
  // tile.
  const int baselineOffset = (labelBand + font.ascent()) / 2;
  for (size_t i = 0; i < tiles.size(); ++i)
  {
    const int left = gap + static_cast<int>(i % columns) * (tileWidth + gap);
    const int top = gap + static_cast<int>(i / columns) * (tileHeight + labelBand + gap);
    blit(sheet, scaleImage(tiles[i].image, tileWidth, tileHeight), left, top);
    font.draw(sheet, left, top + tileHeight + baselineOffset, tiles[i].label, labelColour);
  }
  return sheet;
}

} // namespace preview
