// The pixel-to-clip conversion every vertex producer uses, and the full-screen quad.
#pragma once

#include "geometry/Vertex.h"

#include <vector>

namespace geometry
{

struct ClipPoint
{
  float x;
  float y;
};

// Pixels of the drawing area (origin top-left, y down) to its clip space (y up).
inline ClipPoint toClip(float px, float py, float width, float height)
{
  return {2.0f * px / width - 1.0f, 1.0f - 2.0f * py / height};
}

// The flat background of mode 0; the pixel program replaces it by the scene in other modes.
inline constexpr float backgroundColour[4] = {0.018f, 0.027f, 0.052f, 1.0f};

// Two triangles covering the drawing area, drawn as a list; every vertex carries sceneMarker.
void appendQuad(std::vector<Vertex>& vertices, int width, int height);

} // namespace geometry
