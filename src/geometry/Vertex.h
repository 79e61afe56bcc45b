// The vertex stream's records: copied byte for byte into the GPU vertex buffer.
#pragma once

#include <cstddef>
#include <cstdint>

struct Vertex
{
  float pos[2];   // clip space of the drawing area
  float color[4]; // r, g, b, a
  float distance; // ribbon: signed pixels from the centreline; quad: sceneMarker
};
static_assert(sizeof(Vertex) == 28, "Vertex is a 28-byte hardware format");
static_assert(offsetof(Vertex, pos) == 0 && offsetof(Vertex, color) == 8 && offsetof(Vertex, distance) == 24,
              "Vertex offsets must match the input layout");

// One triangle strip of the stream.
struct Range
{
  std::uint32_t first;
  std::uint32_t count;
};
static_assert(sizeof(Range) == 8, "Range is two 32-bit integers");

namespace geometry
{
// The quad carries this distance; the pixel program takes anything below -900 for the scene.
constexpr float sceneMarker = -1000.0f;
// Vertices per frame: the size of the GPU vertex buffer.
constexpr std::size_t vertexBudget = 160000;
constexpr std::size_t reservedRanges = 4;
} // namespace geometry
