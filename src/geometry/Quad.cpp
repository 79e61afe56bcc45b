/*
 * Appends the six vertices of the background quad, converted from pixels to clip space.
 */
#include "geometry/Quad.h"

namespace geometry
{

void appendQuad(std::vector<Vertex>& vertices, int width, int height)
{
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // Both triangles share the diagonal from top right to bottom left and wind the same way; (w, h)
  // becomes (1, -1).
  const float corners[6][2] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {0.0f, h}, {w, 0.0f}, {w, h}};
  for (const auto& corner : corners)
  {
    const ClipPoint clip = toClip(corner[0], corner[1], w, h);
    vertices.push_back({{clip.x, clip.y},
                        {backgroundColour[0], backgroundColour[1], backgroundColour[2], backgroundColour[3]},
                        sceneMarker});
  }
}

} // namespace geometry
