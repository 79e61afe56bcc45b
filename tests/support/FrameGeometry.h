// A frame's vertex stream as the add-on's render stage builds it: the full-area quad, then in
// preset 0 the three level lines and the zero line, in the add-on's own styles.
#pragma once

#include <vector>

#include "geometry/LineStyles.h"
#include "geometry/Quad.h"
#include "geometry/Ribbon.h"
#include "visuals/SceneState.h"

namespace support
{

inline void buildFrameGeometry(std::vector<Vertex>& vertices, std::vector<Range>& ranges,
                               const visuals::SceneState& state, int width, int height)
{
  vertices.clear();
  ranges.clear();
  geometry::appendQuad(vertices, width, height);
  if (state.currentMode != 0)
    return;
  for (int index = 0; index < 3; ++index)
    geometry::appendRibbon(vertices, ranges, index, state.smoothedLevels[index],
                           geometry::levelLineStyles[index].colour, geometry::levelLineStyles[index].alpha, width,
                           height, state.elapsedSeconds);
  geometry::appendRibbon(vertices, ranges, -1, 0.0f, geometry::zeroLineStyle.colour, geometry::zeroLineStyle.alpha,
                         width, height, state.elapsedSeconds);
}

} // namespace support
