// One picture that shows several renders side by side, each labelled.
#pragma once

#include <string>
#include <vector>

#include "LabelFont.h"
#include "RenderTarget.h"

namespace preview
{

struct Tile
{
  host::Image image;
  std::string label;
};

// Lays the tiles out in rows of up to four, each scaled to at most 480 pixels wide.
host::Image composeContactSheet(const std::vector<Tile>& tiles, LabelFont& font);

// Scales an image to the given size, averaging the source pixels each target pixel covers.
host::Image scaleImage(const host::Image& source, int width, int height);

} // namespace preview
