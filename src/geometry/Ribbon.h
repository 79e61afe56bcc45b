// Line ribbons of mode 0: triangle strips of constant pixel width along an undulating centreline.
#pragma once

#include "geometry/Vertex.h"

#include <vector>

namespace geometry
{

// Appends one ribbon of 2·(N + 1) vertices (N = width clamped to 320..8192), A/B edge pairs in
// sample order, then one Range covering exactly them. Index 0, 1, 2 are the bass, mids and treble
// level lines; a negative index is the flat zero-reference line at half height (level not read).
void appendRibbon(std::vector<Vertex>& vertices, std::vector<Range>& ranges, int index, float level,
                  const float (&colour)[3], float alpha, int width, int height, float elapsedSeconds);

} // namespace geometry
