/*
 * Checks the mapping from pixels to clip space and the background quad, whose six vertices must be
 * the same for any drawing size and must go after whatever the list already holds.
 */
#include "geometry/Quad.h"

#include <gtest/gtest.h>

namespace
{

TEST(PixelToClip, MapsEdgesAndCentreOfTheDrawingArea)
{
  struct Case
  {
    float px, py, clipX, clipY;
  };
  // Clip y runs upwards while pixel y runs down: 480 of 1920 gives 2 * 0.25 - 1 = -0.5, and 810 of
  // 1080 gives 1 - 2 * 0.75 = -0.5.
  const Case cases[] = {
    {0.0f, 0.0f, -1.0f, 1.0f},    {1920.0f, 0.0f, 1.0f, 1.0f},    {0.0f, 1080.0f, -1.0f, -1.0f},
    {960.0f, 540.0f, 0.0f, 0.0f}, {480.0f, 810.0f, -0.5f, -0.5f},
  };
  for (const Case& c : cases)
  {
    const geometry::ClipPoint clip = geometry::toClip(c.px, c.py, 1920.0f, 1080.0f);
    EXPECT_FLOAT_EQ(clip.x, c.clipX) << c.px << ", " << c.py;
    EXPECT_FLOAT_EQ(clip.y, c.clipY) << c.px << ", " << c.py;
  }
}

TEST(Quad, CoversTheAreaWithTwoTrianglesOfBackgroundForAnySize)
{
  // Both triangles run clockwise as seen with y up, and share the diagonal from bottom left to top
  // right.
  const float expected[6][2] = {{-1, 1}, {1, 1}, {-1, -1}, {-1, -1}, {1, 1}, {1, -1}};
  const int sizes[][2] = {{1, 1}, {1, 1080}, {1920, 1}, {1920, 1080}, {333, 777}, {8192, 4320}, {10000, 10000}};
  for (const auto& size : sizes)
  {
    std::vector<Vertex> vertices;
    geometry::appendQuad(vertices, size[0], size[1]);
    ASSERT_EQ(vertices.size(), 6u);
    for (int i = 0; i < 6; ++i)
    {
      SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " vertex " << i);
      const Vertex& v = vertices[i];
      EXPECT_EQ(v.pos[0], expected[i][0]);
      EXPECT_EQ(v.pos[1], expected[i][1]);
      EXPECT_EQ(v.color[0], 0.018f);
      EXPECT_EQ(v.color[1], 0.027f);
      EXPECT_EQ(v.color[2], 0.052f);
      EXPECT_EQ(v.color[3], 1.0f);
      EXPECT_EQ(v.distance, -1000.0f);
    }
  }
}

TEST(Quad, AppendsBehindWhatIsAlreadyThere)
{
  std::vector<Vertex> vertices(3);
  geometry::appendQuad(vertices, 640, 480);
  ASSERT_EQ(vertices.size(), 9u);
  // The three older vertices keep indices 0 to 2, so the quad takes 3 to 8.
  EXPECT_EQ(vertices[3].pos[0], -1.0f);
  EXPECT_EQ(vertices[8].pos[1], -1.0f);
}

} // namespace
