// A whole frame's stream as the render stage builds it: the quad, then in mode 0 the line layer.
#include "geometry/Frame.h"
#include "geometry/Ribbon.h"
#include "geometry/Vertex.h"
#include "shaders/Scene.h"
#include "visuals/SceneState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<long> allocations{0};
}

// Counts every allocation of the test program, so a test can tell whether a stretch of code allocated.
void* operator new(std::size_t size)
{
  ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size))
    return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
  std::free(memory);
}

namespace
{

struct Frame
{
  std::vector<Vertex> vertices;
  std::vector<Range> ranges;
  unsigned char scene[sizeof(Scene)];

  void reserve()
  {
    vertices.reserve(geometry::vertexBudget);
    ranges.reserve(geometry::reservedRanges);
  }

  // Each line a ribbon at the scene's clock, as the add-on's `line` appends it.
  void build(const visuals::SceneState& state, int width, int height)
  {
    geometry::buildFrame(
      vertices, ranges, state.currentMode, state.smoothedLevels, width, height,
      [&](int index, float level, const float(&colour)[3], float alpha)
      { geometry::appendRibbon(vertices, ranges, index, level, colour, alpha, width, height, state.elapsedSeconds); });
    writeScene(scene, state, 0, 0, width, height);
  }
};

visuals::SceneState stateInMode(int mode)
{
  visuals::SceneState state;
  state.currentMode = mode;
  state.smoothedLevels[0] = 0.8f;
  state.smoothedLevels[1] = 0.5f;
  state.smoothedLevels[2] = 0.3f;
  state.elapsedSeconds = 42.0f;
  return state;
}

TEST(Frame, ModeZeroStreamIsQuadThenFourAdjacentRanges)
{
  const struct
  {
    int width;
    std::size_t vertices;
    std::uint32_t rangeCount;
  } cases[] = {{1920, 15374, 3842}, {200, 2574, 642}, {8192, 65550, 16386}, {10000, 65550, 16386}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "width " << c.width);
    Frame frame;
    frame.build(stateInMode(0), c.width, 1080);
    ASSERT_EQ(frame.vertices.size(), c.vertices);
    ASSERT_EQ(frame.ranges.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i)
    {
      EXPECT_EQ(frame.ranges[i].first, 6 + i * c.rangeCount);
      EXPECT_EQ(frame.ranges[i].count, c.rangeCount);
    }
    EXPECT_LE(frame.vertices.size(), geometry::vertexBudget);
    // Each ribbon's colour tells the lines apart; the zero-reference line comes last, over the others.
    EXPECT_EQ(frame.vertices[6].color[0], 0.94f);
    EXPECT_EQ(frame.vertices[frame.ranges[3].first].color[3], 0.4f);
    EXPECT_EQ(frame.vertices[frame.ranges[3].first].distance, 3.0f);
  }
}

TEST(Frame, SceneModesDrawOnlyTheQuad)
{
  for (int mode = 1; mode <= 6; ++mode)
  {
    visuals::SceneState state = stateInMode(mode);
    state.previousMode = 0; // mode 0 still fading out draws no lines
    state.transitionMix = 0.1f;
    Frame frame;
    frame.build(state, 1920, 1080);
    EXPECT_EQ(frame.vertices.size(), 6u) << "mode " << mode;
    EXPECT_TRUE(frame.ranges.empty()) << "mode " << mode;
  }
}

TEST(Frame, ReservedFrameAllocatesNothing)
{
  Frame frame;
  frame.reserve();
  const visuals::SceneState state = stateInMode(0);
  for (const int width : {1, 1920, 8192, 10000})
  {
    const long before = allocations.load();
    frame.build(state, width, 1080);
    frame.build(stateInMode(4), width, 1080);
    EXPECT_EQ(allocations.load() - before, 0) << "width " << width;
  }
}

TEST(Frame, UnreservedFrameDoesAllocate)
{
  // Shows that the counter sees the vector growth the reservation avoids.
  Frame frame;
  const long before = allocations.load();
  frame.build(stateInMode(0), 1920, 1080);
  EXPECT_GT(allocations.load() - before, 0);
}

} // namespace
