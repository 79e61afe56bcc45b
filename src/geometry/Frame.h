// A frame's vertex stream: the quad over the whole drawing area, then in mode 0 the line layer.
#pragma once

#include <vector>

#include "geometry/LineStyles.h"
#include "geometry/Quad.h"
#include "geometry/Vertex.h"

namespace geometry
{

// Builds a frame's stream into `vertices` and `ranges`, emptied first with their capacity kept:
// the quad over the `width` x `height` drawing area, then, when `mode` is 0, the level lines of
// bass, mids and treble at `levels` and last the zero line over them, each appended by
// `line(index, level, colour, alpha)` (a ribbon, see appendRibbon). Only the mode the frame is
// drawn in counts: a mode-0 scene still fading out gets no lines.
template <class AppendLine>
void buildFrame(std::vector<Vertex>& vertices, std::vector<Range>& ranges, int mode, const float (&levels)[3],
                int width, int height, AppendLine&& line)
{
  vertices.clear();
  ranges.clear();
  appendQuad(vertices, width, height);
  if (mode != 0)
    return;
  for (int index = 0; index < 3; ++index)
    line(index, levels[index], levelLineStyles[index].colour, levelLineStyles[index].alpha);
  line(-1, 0.0f, zeroLineStyle.colour, zeroLineStyle.alpha);
}

} // namespace geometry
