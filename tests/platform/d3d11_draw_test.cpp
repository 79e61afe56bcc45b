// Drawing through the Direct3D 11 layer into the host's render target: pixel positions,
// viewports, blending, texture orientation and constant buffers follow Direct3D's conventions, on
// desktop OpenGL and on OpenGL ES alike.
#include <d3d11.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "RenderTarget.h"
#include "d3dgl/testing.h"
#include "orvane/ComRef.h"
#include "shaders/Scene.h"
#include "support/Leftovers.h"
#include "support/Programs.h"

namespace
{
using orvane::ComRef;

// Channels count in 8-bit steps, 0 to 255: rectangle divides them by 255 for the shader, and at
// fills them from the bytes read back, so drawn and expected colours are written in the same
// units.
struct Rgba
{
  int r, g, b, a;
};

// Six packed floats, 24 bytes, with the position at byte 0 and the colour at byte 8, the offsets
// vertexElements gives. upload copies the struct as raw bytes and uses its size as the stride, so
// a change of members must be matched in vertexElements.
struct Vertex
{
  float x, y;
  float r, g, b, a;
};

// Positions go through as clip-space x and y with depth 0 and w 1, so no constant buffer is
// needed. The TextureSampling test finds and replaces the statement "return input.color;" in this
// text, so its spelling matters there.
const char* const colourProgram = R"(
struct V { float2 pos : POSITION; float4 color : COLOR; };
struct P { float4 pos : SV_POSITION; float4 color : COLOR; };
P vs(V input) { P output; output.pos = float4(input.pos, 0.0, 1.0); output.color = input.color; return output; }
float4 ps(P input) : SV_TARGET { return input.color; }
)";

// The target's width and height in pixels. A power of two makes pixel edges exact in clip space:
// edge 16 lies at 2 * 16 / 64 - 1 = -0.5. Tests below also write sample positions and the divisor
// 64.0 by hand for this size.
constexpr UINT side = 64;

// The input layout of Vertex.
const std::vector<D3D11_INPUT_ELEMENT_DESC> vertexElements = {
  {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
  {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};

enum class Headless
{
  desktopOpenGL,
  openGLES,
};

// The result becomes part of a gtest parameter name, which may hold only letters, digits and
// underscores and must be unique within its suite.
std::string nameOf(Headless headless)
{
  return headless == Headless::openGLES ? "OpenGLES" : "DesktopOpenGL";
}

// Headless devices made while it lives use the kind of context asked for.
struct HeadlessKind
{
  // The setting takes no device argument, so it has to be made before the device it is meant for
  // is created.
  explicit HeadlessKind(Headless headless) { d3dgl::useOpenGLESForHeadlessDevices(headless == Headless::openGLES); }
  // Goes back to desktop OpenGL, not to whatever was set before, so these objects are not meant to
  // be nested.
  ~HeadlessKind() { d3dgl::useOpenGLESForHeadlessDevices(false); }
  // A copy would run the reset a second time, while the other object is still meant to hold the
  // setting.
  HeadlessKind(const HeadlessKind&) = delete;
  HeadlessKind& operator=(const HeadlessKind&) = delete;
};

// Draws on a target of the host's, cleared to black, with the colour program bound, through the
// kind of headless context a parameter of the test names.
class DrawingFixture : public ::testing::Test
{
protected:
  // Inside the initialisers the name means the parameter, not the member it hides.
  explicit DrawingFixture(Headless headless) : headless(headless), kind(headless) {}

  void SetUp() override
  {
    // Comes before the test makes anything of its own; TearDown reads the outcome.
    leftovers.reset();
    clear({0.0f, 0.0f, 0.0f, 1.0f});
    // An ASSERT that fails inside useProgram returns only from that function, but gtest records it
    // as fatal and then skips the test body.
    useProgram(colourProgram);
  }

  void TearDown() override
  {
    // Bindings hold references, so they go first, then the fixture's own buffer and program.
    // Reading leftovers any earlier would report objects that are still rightly held. ComRefs
    // local to the test body are gone by now.
    context->ClearState();
    vertexBuffer.reset();
    program = {};
    EXPECT_EQ(leftovers.text(), "");
  }

  // The input layout is fixed to vertexElements, so each source given here has to declare a vertex
  // input with POSITION and COLOR, even if it ignores the colour.
  void useProgram(const std::string& source)
  {
    program = support::makeProgram(device, source, vertexElements);
    ASSERT_TRUE(program.complete());
    program.bind(context);
  }

  // Pixels are counted from the target's top-left corner with y downwards: (32, 16, 16, 8) covers
  // columns 32 to 47 and rows 16 to 23.
  void setViewport(float x, float y, float width, float height)
  {
    const D3D11_VIEWPORT viewport{x, y, width, height, 0.0f, 1.0f};
    context->RSSetViewports(1, &viewport);
  }

  void clear(std::array<float, 4> colour) { target.clear(colour[0], colour[1], colour[2], colour[3]); }

  // A dynamic vertex buffer holding `vertices`, bound at slot 0.
  void upload(const std::vector<Vertex>& vertices)
  {
    // The buffer is made on the first call and reused by later ones, so a test that uploads
    // repeatedly maps the same buffer again and again.
    if (!vertexBuffer.get())
    {
      D3D11_BUFFER_DESC desc{};
      // Room for 64 vertices, and the copy below relies on callers staying within it; the largest
      // upload in these tests is six.
      desc.ByteWidth = 64 * sizeof(Vertex);
      desc.Usage = D3D11_USAGE_DYNAMIC;
      desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
      desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
      ASSERT_EQ(device->CreateBuffer(&desc, nullptr, vertexBuffer.put()), S_OK);
    }
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Discarding gives the buffer fresh contents while draws already issued keep the vertices they
    // were given.
    ASSERT_EQ(context->Map(vertexBuffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    std::memcpy(mapped.pData, vertices.data(), vertices.size() * sizeof(Vertex));
    context->Unmap(vertexBuffer.get(), 0);
    ID3D11Buffer* buffers[] = {vertexBuffer.get()};
    const UINT stride = sizeof(Vertex);
    const UINT offset = 0;
    context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
  }

  // Two triangles covering the clip-space rectangle, as a list.
  static std::vector<Vertex> rectangle(float left, float top, float right, float bottom, Rgba colour)
  {
    // Clip-space y points up, so top is the larger value. Both triangles run clockwise on screen
    // and share the diagonal from bottom left to top right, so default culling keeps them and no
    // pixel between them is missed.
    const float r = colour.r / 255.0f, g = colour.g / 255.0f, b = colour.b / 255.0f, a = colour.a / 255.0f;
    return {{left, top, r, g, b, a},    {right, top, r, g, b, a}, {left, bottom, r, g, b, a},
            {left, bottom, r, g, b, a}, {right, top, r, g, b, a}, {right, bottom, r, g, b, a}};
  }

  // Two triangles over the whole viewport, drawn as a list.
  void drawQuad(Rgba colour)
  {
    // Vertices and topology stay bound afterwards, so a test can repeat the quad with a bare
    // Draw(6, 0) after changing other state.
    upload(rectangle(-1, 1, 1, -1, colour));
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->Draw(6, 0);
  }

  host::Image readBack() { return target.read(); }

  static Rgba at(const host::Image& pixels, UINT x, UINT y)
  {
    const std::uint8_t* pixel = pixels.pixel(static_cast<int>(x), static_cast<int>(y));
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
  }

  const Headless headless;
  // Must stay above target: members are constructed in declaration order, so the kind of context
  // is chosen before target exists, and it is reset only after target has been destroyed.
  HeadlessKind kind;
  host::RenderTarget target{side, side};
  // Borrowed from target, which outlives their use; the fixture never releases them.
  ID3D11Device* const device = target.device();
  ID3D11DeviceContext* const context = target.context();
  Leftovers leftovers;
  support::Program program;
  ComRef<ID3D11Buffer> vertexBuffer;
};

class Drawing : public DrawingFixture, public ::testing::WithParamInterface<Headless>
{
protected:
  Drawing() : DrawingFixture(GetParam()) {}
};

// EXPECT rather than ASSERT, so one bad pixel reports each channel that is off. Tolerance 0 suits
// colours stored exactly in 8 bits; blending, filtering and halves such as 127.5 need 1.
void expectNear(Rgba actual, Rgba expected, int tolerance, const char* where)
{
  EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
  EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
  EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
  EXPECT_NEAR(actual.a, expected.a, tolerance) << where;
}

constexpr Rgba black{0, 0, 0, 255};
constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba green{0, 255, 0, 255};

TEST_P(Drawing, TriangleListFillsTheTopLeftHalfWithClockwiseTrianglesUnculled)
{
  // Top-left, top-right, bottom-left: clockwise on screen, Direct3D's front face, so the default
  // rasterizer (cull back faces) keeps it; the same triangle wound the other way is culled.
  upload({{-1, 1, 1, 0, 0, 1},
          {1, 1, 1, 0, 0, 1},
          {-1, -1, 1, 0, 0, 1},
          {1, -1, 0, 1, 0, 1},
          {1, 1, 0, 1, 0, 1},
          {-1, -1, 0, 1, 0, 1}});
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  context->Draw(6, 0);

  const auto pixels = readBack();
  expectNear(at(pixels, 0, 0), red, 0, "top-left corner");
  // The diagonal is the line x + y = 64 in pixel units. The centre of pixel (62, 0) adds up to 63,
  // just inside; (63, 0) would sit exactly on the edge. The centre of (40, 40) adds up to 81, well
  // outside.
  expectNear(at(pixels, 62, 0), red, 0, "top row, right");
  expectNear(at(pixels, 0, 62), red, 0, "left column, bottom");
  expectNear(at(pixels, 63, 63), black, 0, "bottom-right corner, culled triangle");
  expectNear(at(pixels, 40, 40), black, 0, "below the diagonal");
}

TEST_P(Drawing, TriangleStripFromAnOffsetVertexCoversExactlyItsPixels)
{
  // Pixels 16..47 across and 8..23 down, as a strip of four vertices starting at vertex 2.
  std::vector<Vertex> vertices{{9, 9, 0, 0, 0, 1}, {9, 9, 0, 0, 0, 1}};
  // The edges use 48 and 24, one past the last pixel, because pixel 47 ends at edge 48. That gives
  // x from -0.5 to 0.5 and y from 0.75 down to 0.25.
  const float left = 2.0f * 16 / side - 1, right = 2.0f * 48 / side - 1;
  const float top = 1 - 2.0f * 8 / side, bottom = 1 - 2.0f * 24 / side;
  for (auto [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}})
    vertices.push_back({x, y, 0, 1, 0, 1});
  upload(vertices);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  // Culling is off, so only coverage is under test here, not the winding of strip triangles.
  D3D11_RASTERIZER_DESC noCull{D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
  ComRef<ID3D11RasterizerState> rasterizer;
  ASSERT_EQ(device->CreateRasterizerState(&noCull, rasterizer.put()), S_OK);
  context->RSSetState(rasterizer.get());
  context->Draw(4, 2);

  const auto pixels = readBack();
  int covered = 0;
  for (UINT y = 0; y < side; ++y)
    for (UINT x = 0; x < side; ++x)
    {
      const bool inside = x >= 16 && x < 48 && y >= 8 && y < 24;
      const Rgba pixel = at(pixels, x, y);
      covered += pixel.g == 255;
      if (inside != (pixel.g == 255))
        ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " not drawn" : " drawn");
    }
  // The loop names each wrong pixel; the total, 512, confirms the size of the area as a whole.
  EXPECT_EQ(covered, 32 * 16);
}

TEST_P(Drawing, ViewportInsideALargerTargetDrawsOnlyThere)
{
  // The rectangle is off centre vertically on purpose: counted from the bottom, as OpenGL does, it
  // would land on rows 40 to 47 instead of 16 to 23.
  setViewport(32, 16, 16, 8);
  drawQuad({0, 255, 0, 255});

  const auto pixels = readBack();
  for (UINT y = 0; y < side; ++y)
    for (UINT x = 0; x < side; ++x)
    {
      const bool inside = x >= 32 && x < 48 && y >= 16 && y < 24;
      if ((at(pixels, x, y).g == 255) != inside)
        ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " not drawn" : " drawn");
    }
}

TEST_P(Drawing, AlphaBlendingMixesSourceOverDestination)
{
  D3D11_BLEND_DESC desc{};
  // Colour and alpha use different source factors, SRC_ALPHA and ONE, so a layer that applied one
  // equation to both would give the wrong alpha.
  desc.RenderTarget[0] = {TRUE,
                          D3D11_BLEND_SRC_ALPHA,
                          D3D11_BLEND_INV_SRC_ALPHA,
                          D3D11_BLEND_OP_ADD,
                          D3D11_BLEND_ONE,
                          D3D11_BLEND_INV_SRC_ALPHA,
                          D3D11_BLEND_OP_ADD,
                          D3D11_COLOR_WRITE_ENABLE_ALL};
  ComRef<ID3D11BlendState> blend;
  ASSERT_EQ(device->CreateBlendState(&desc, blend.put()), S_OK);
  context->OMSetBlendState(blend.get(), nullptr, 0xffffffff);

  const float destination[4] = {0.2f, 0.4f, 0.6f, 0.5f};
  clear({destination[0], destination[1], destination[2], destination[3]});
  // Nominal values only: drawQuad takes 8-bit steps, so the drawn green is 128/255 and the drawn
  // alpha 64/255. The expectation uses those instead of 0.5 and 0.25.
  const float source[4] = {1.0f, 0.5f, 0.0f, 0.25f};
  drawQuad({255, 128, 0, 64});

  const auto pixels = readBack();
  const float a = 64 / 255.0f;
  auto expected = [&](int channel)
  {
    const float src = channel == 1 ? 128 / 255.0f : source[channel];
    // Red, for example: 1.0 * 64/255 + 0.2 * 191/255 is about 0.401, which gives 102. The
    // tolerance of 1 covers the destination having been rounded to 8 bits before the blend.
    return static_cast<int>((src * a + destination[channel] * (1 - a)) * 255 + 0.5f);
  };
  const int alpha = static_cast<int>((a + destination[3] * (1 - a)) * 255 + 0.5f);
  expectNear(at(pixels, 20, 20), {expected(0), expected(1), expected(2), alpha}, 1, "blended pixel");
}

TEST_P(Drawing, WriteMaskKeepsMaskedChannels)
{
  D3D11_BLEND_DESC desc{};
  // Blending itself stays disabled in the zeroed description; only the mask is in play.
  desc.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_GREEN;
  ComRef<ID3D11BlendState> blend;
  ASSERT_EQ(device->CreateBlendState(&desc, blend.put()), S_OK);
  context->OMSetBlendState(blend.get(), nullptr, 0xffffffff);
  // The clear comes after the mask is bound and must still write each channel: if the mask held it
  // back, red would remain 0 from the black of SetUp. The draw then offers blue 255 and alpha 0,
  // and neither may arrive.
  clear({1.0f, 0.0f, 0.0f, 1.0f});
  drawQuad({0, 255, 255, 0});
  expectNear(at(readBack(), 5, 5), {255, 255, 0, 255}, 0, "only green written");
}

TEST_P(Drawing, EachDrawUsesTheVerticesMappedBeforeIt)
{
  // More discarding Maps in one frame than a dynamic buffer keeps copies of.
  constexpr int columns = 8;
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  for (int column = 0; column < columns; ++column)
  {
    // Column 3 starts at -1 + 6/8 = -0.25 and ends at 0, which is pixels 24 to 31. Its check reads
    // pixel 3 * 64 / 8 + 4 = 28, the middle of the column, and expects {90, 165, 0, 255}.
    const float left = -1.0f + 2.0f * column / columns;
    upload(rectangle(left, 1, left + 2.0f / columns, -1, {column * 30, 255 - column * 30, 0, 255}));
    context->Draw(6, 0);
  }

  const auto pixels = readBack();
  for (int column = 0; column < columns; ++column)
    expectNear(at(pixels, column * side / columns + 4, 30), {column * 30, 255 - column * 30, 0, 255}, 0,
               ("column " + std::to_string(column)).c_str());
}

TEST_P(Drawing, VaryingsPairUpBySemanticNotByOrder)
{
  // The two structures list first and second in opposite order. Matching by position would feed
  // the constant blue to second; matching by semantic gives the red of the vertices.
  const char* source = R"(
struct V { float2 pos : POSITION; float4 color : COLOR; };
struct VOut { float4 pos : SV_POSITION; float4 first : TEXCOORD0; float4 second : COLOR; };
struct PIn { float4 pos : SV_POSITION; float4 second : COLOR; float4 first : TEXCOORD0; };
VOut vs(V input) { VOut o; o.pos = float4(input.pos, 0, 1); o.first = float4(0, 0, 1, 1); o.second = input.color; return o; }
float4 ps(PIn input) : SV_TARGET { return input.second; }
)";
  useProgram(source);
  drawQuad({255, 0, 0, 255});
  expectNear(at(readBack(), 30, 30), red, 0, "colour from the COLOR semantic");
}

TEST_P(Drawing, PixelPositionIsTheTargetPixelCentreEvenInsideAnOffsetViewport)
{
  const char* source = R"(
struct V { float2 pos : POSITION; float4 color : COLOR; };
struct P { float4 pos : SV_POSITION; };
P vs(V input) { P o; o.pos = float4(input.pos, 0, 1); return o; }
float4 ps(P input) : SV_TARGET { return float4(input.pos.xy / 255.0, 0, 1); }
)";
  useProgram(source);
  // Reaches the target's bottom-right corner. Pixel (40, 20) has to report 40.5 and 20.5;
  // positions relative to the viewport would give 8.5 and 4.5, and rows counted from the bottom
  // would give 43.5.
  setViewport(32, 16, 32, 48);
  drawQuad({0, 0, 0, 255});

  // (x + 0.5, y + 0.5) scaled by 255/255: rounds to x or x + 1 after the 8-bit conversion.
  const auto pixels = readBack();
  for (auto [x, y] : {std::pair<UINT, UINT>{32, 16}, {40, 20}, {63, 63}})
  {
    const Rgba pixel = at(pixels, x, y);
    EXPECT_NEAR(pixel.r, x + 0.5, 0.5) << x << "," << y;
    EXPECT_NEAR(pixel.g, y + 0.5, 0.5) << x << "," << y;
  }
}

TEST_P(Drawing, ProgramsThatDoNotLinkDrawNothing)
{
  // The pixel program reads a varying the vertex program does not write.
  const char* source = R"(
struct V { float2 pos : POSITION; float4 color : COLOR; };
struct P { float4 pos : SV_POSITION; float4 color : COLOR; };
struct Q { float4 pos : SV_POSITION; float4 extra : TEXCOORD5; };
P vs(V input) { P o; o.pos = float4(input.pos, 0, 1); o.color = input.color; return o; }
float4 ps(Q input) : SV_TARGET { return input.extra; }
)";
  // This still succeeds, since each shader is valid alone; the mismatch matters only once the two
  // are used together in a draw.
  useProgram(source);
  drawQuad({255, 0, 0, 255});
  // A second draw with the same pair must be as harmless as the first, when the combination has
  // already been tried.
  context->Draw(6, 0);
  expectNear(at(readBack(), 30, 30), black, 0, "untouched target");
}

TEST_P(Drawing, DepthBelowZeroIsClippedUnlessDepthClipIsOff)
{
  // The vertex program puts depth at -0.25, which OpenGL's usual range of -w to w would keep and
  // Direct3D's range of 0 to w clips.
  const char* source = R"(
struct V { float2 pos : POSITION; float4 color : COLOR; };
struct P { float4 pos : SV_POSITION; float4 color : COLOR; };
P vs(V input) { P o; o.pos = float4(input.pos, -0.25, 1); o.color = input.color; return o; }
float4 ps(P input) : SV_TARGET { return input.color; }
)";
  useProgram(source);
  drawQuad({255, 0, 0, 255});
  expectNear(at(readBack(), 30, 30), black, 0, "clip depth runs from 0 to w");

  // The seventh value, DepthClipEnable, is FALSE. The vertices of drawQuad are still bound, so the
  // next Draw differs from the first only in this state.
  D3D11_RASTERIZER_DESC desc{D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, FALSE, FALSE, FALSE, FALSE};
  ComRef<ID3D11RasterizerState> noDepthClip;
  ASSERT_EQ(device->CreateRasterizerState(&desc, noDepthClip.put()), S_OK);
  context->RSSetState(noDepthClip.get());
  context->Draw(6, 0);
  expectNear(at(readBack(), 30, 30), red, 0, "depth clip off");
}

TEST_P(Drawing, BgraTargetsReadBackInTheirOwnByteOrder)
{
  D3D11_TEXTURE2D_DESC desc{
    4, 4, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
  ComRef<ID3D11Texture2D> bgra;
  ComRef<ID3D11RenderTargetView> bgraView;
  // OpenGL ES 3.0 has no BGRA layout in memory: such textures are refused there.
  if (headless == Headless::openGLES)
  {
    EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, bgra.put()), E_INVALIDARG);
    return;
  }
  ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, bgra.put()), S_OK);
  ASSERT_EQ(device->CreateRenderTargetView(bgra.get(), nullptr, bgraView.put()), S_OK);
  const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  context->ClearRenderTargetView(bgraView.get(), orange);

  // The same description is reused because CopyResource needs equal size and format; a staging
  // texture may have no bind flags.
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ComRef<ID3D11Texture2D> bgraStaging;
  ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, bgraStaging.put()), S_OK);
  context->CopyResource(bgraStaging.get(), bgra.get());
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(context->Map(bgraStaging.get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  const auto* bytes = static_cast<const std::uint8_t*>(mapped.pData);
  EXPECT_EQ(mapped.RowPitch, 16u);
  // Blue comes first in memory, so orange reads as 0, about 128, 255, 255. The pitch of 16 is four
  // pixels of four bytes with no padding.
  EXPECT_EQ(bytes[0], 0);
  EXPECT_NEAR(bytes[1], 128, 1);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes[3], 255);
  context->Unmap(bgraStaging.get(), 0);
}

TEST_P(Drawing, StagingTexturesCarryPixelsToTheGpuAndBack)
{
  D3D11_TEXTURE2D_DESC desc{
    side, side, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_WRITE, 0};
  // Hides the fixture's upload method inside this test; nothing is drawn here, only copied.
  ComRef<ID3D11Texture2D> upload;
  ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, upload.put()), S_OK);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(context->Map(upload.get(), 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
  auto* bytes = static_cast<std::uint8_t*>(mapped.pData);
  for (UINT y = 0; y < side; ++y)
    for (UINT x = 0; x < side; ++x)
    {
      // Each pixel stores its own column and row, so a swap or flip shows: with rows reversed, the
      // pixel at (3, 60) would read {3, 3, 9} instead of {3, 60, 9}. Rows are stepped by RowPitch,
      // which may exceed 256 bytes.
      std::uint8_t* pixel = bytes + y * mapped.RowPitch + x * 4;
      pixel[0] = static_cast<std::uint8_t>(x);
      pixel[1] = static_cast<std::uint8_t>(y);
      pixel[2] = 9;
      pixel[3] = 255;
    }
  context->Unmap(upload.get(), 0);

  context->CopyResource(target.texture(), upload.get());
  const auto pixels = readBack();
  expectNear(at(pixels, 3, 60), {3, 60, 9, 255}, 0, "row 60, column 3");
  expectNear(at(pixels, 63, 0), {63, 0, 9, 255}, 0, "row 0, last column");
}

struct SamplingCase
{
  const char* name;
  D3D11_FILTER filter;
};

// Takes the context kind from the first half of the pair for the fixture; the test itself reads
// the filter from the second half.
class TextureSampling : public DrawingFixture, public ::testing::WithParamInterface<std::tuple<Headless, SamplingCase>>
{
protected:
  TextureSampling() : DrawingFixture(std::get<0>(GetParam())) {}
};

TEST_P(TextureSampling, RowZeroIsAtTheTopAndRowPitchIsHonoured)
{
  // 2x2 texels, rows padded to 16 bytes: red, green on row 0; blue, white on row 1.
  const std::uint8_t texels[2][16] = {{255, 0, 0, 255, 0, 255, 0, 255, 7, 7, 7, 7, 7, 7, 7, 7},
                                      {0, 0, 255, 255, 255, 255, 255, 255, 7, 7, 7, 7, 7, 7, 7, 7}};
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = 2;
  desc.Height = 2;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.Usage = D3D11_USAGE_IMMUTABLE;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  const D3D11_SUBRESOURCE_DATA data{texels, 16, 0};
  ComRef<ID3D11Texture2D> texture;
  ASSERT_EQ(device->CreateTexture2D(&desc, &data, texture.put()), S_OK);
  ComRef<ID3D11ShaderResourceView> view;
  ASSERT_EQ(device->CreateShaderResourceView(texture.get(), nullptr, view.put()), S_OK);

  D3D11_SAMPLER_DESC samplerDesc{};
  samplerDesc.Filter = std::get<1>(GetParam()).filter;
  samplerDesc.AddressU = samplerDesc.AddressV = samplerDesc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  samplerDesc.MaxLOD = D3D11_FLOAT32_MAX;
  ComRef<ID3D11SamplerState> sampler;
  ASSERT_EQ(device->CreateSamplerState(&samplerDesc, sampler.put()), S_OK);

  const std::string source = std::string(R"(
Texture2D picture : register(t0);
SamplerState pictureSampler : register(s0);
)") + colourProgram;
  std::string sampling = source;
  // The count 19 is the length of the replaced statement. If colourProgram no longer held that
  // text, replace would throw instead of leaving the program unsampled.
  sampling.replace(sampling.find("return input.color;"), 19,
                   "return picture.Sample(pictureSampler, input.pos.xy / 64.0);");
  useProgram(sampling);
  ID3D11ShaderResourceView* views[] = {view.get()};
  ID3D11SamplerState* samplers[] = {sampler.get()};
  context->PSSetShaderResources(0, 1, views);
  context->PSSetSamplers(0, 1, samplers);
  drawQuad({0, 0, 0, 255});

  // Far enough from the middle that the linear filter, clamped at the edges, gives pure texels.
  const auto pixels = readBack();
  // Pixel 8 samples at 8.5 / 64 = 0.13 and pixel 56 at 0.88, outside the texel centres at 0.25 and
  // 0.75, so even the linear filter has only one texel to use in each direction.
  expectNear(at(pixels, 8, 8), red, 1, "top left");
  expectNear(at(pixels, 56, 8), green, 1, "top right");
  expectNear(at(pixels, 8, 56), {0, 0, 255, 255}, 1, "bottom left");
  expectNear(at(pixels, 56, 56), {255, 255, 255, 255}, 1, "bottom right");
}

INSTANTIATE_TEST_SUITE_P(Filters, TextureSampling,
                         ::testing::Combine(::testing::Values(Headless::desktopOpenGL, Headless::openGLES),
                                            ::testing::Values(SamplingCase{"point", D3D11_FILTER_MIN_MAG_MIP_POINT},
                                                              SamplingCase{"linear", D3D11_FILTER_MIN_MAG_MIP_LINEAR})),
                         [](const auto& info)
                         { return nameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });

TEST_P(Drawing, PixelProgramReadsTheLast16BytesOfTheSceneBlock)
{
  // The block declared here is 35 registers, 560 bytes, with memory[31] starting at byte 544.
  // screen.x is 0 in what fill writes, so the colour equals memory[31] only if both ends of the
  // block are read from the right place.
  const char* source = R"(
cbuffer Scene : register(b0) { float4 screen; float4 audio; float4 transition; float4 memory[32]; };
struct V { float2 pos : POSITION; float4 color : COLOR; };
struct P { float4 pos : SV_POSITION; };
P vs(V input) { P o; o.pos = float4(input.pos, 0, 1); return o; }
float4 ps(P input) : SV_TARGET { return memory[31] + float4(screen.x, 0, 0, 0); }
)";
  useProgram(source);
  D3D11_BUFFER_DESC desc{sizeof(Scene), D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
  ComRef<ID3D11Buffer> constants;
  ASSERT_EQ(device->CreateBuffer(&desc, nullptr, constants.put()), S_OK);
  ID3D11Buffer* buffers[] = {constants.get()};
  context->PSSetConstantBuffers(0, 1, buffers);
  upload(rectangle(-1, 1, 1, -1, {0, 0, 0, 255}));
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);

  auto fill = [&](std::array<float, 4> last)
  {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(context->Map(constants.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    // The whole block is written each time, because a discarding Map keeps nothing of the earlier
    // contents.
    Scene block{};
    std::copy(last.begin(), last.end(), block.memory[31]);
    std::memcpy(mapped.pData, &block, sizeof block);
    context->Unmap(constants.get(), 0);
  };
  fill({0.25f, 0.5f, 0.75f, 1.0f});
  context->Draw(6, 0);
  expectNear(at(readBack(), 10, 10), {64, 128, 191, 255}, 1, "memory[31]");

  // The hook sees the constants as unmapped, and only constant buffers.
  static std::vector<std::pair<ID3D11Buffer*, std::vector<float>>> seen;
  // The hook's lambda captures nothing and can reach the vector only because it is static. It
  // therefore survives from one parameter's run to the next and has to be emptied first.
  seen.clear();
  d3dgl::setConstantBufferHook(
    [](ID3D11Buffer* buffer, const void* bytes, unsigned byteWidth)
    {
      const auto* floats = static_cast<const float*>(bytes);
      seen.emplace_back(buffer, std::vector<float>(floats, floats + byteWidth / sizeof(float)));
    });
  fill({1.0f, 0.0f, 0.0f, 1.0f});
  // A vertex buffer is mapped while the hook is installed, so the single entry expected in seen
  // shows that it was passed over.
  upload(rectangle(-1, 1, 1, -1, {0, 0, 0, 255}));
  d3dgl::setConstantBufferHook(nullptr);
  context->Draw(6, 0);
  expectNear(at(readBack(), 10, 10), {255, 0, 0, 255}, 1, "memory[31] after a second discarding Map");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, constants.get());
  ASSERT_EQ(seen[0].second.size() * sizeof(float), sizeof(Scene));
  EXPECT_EQ(seen[0].second[offsetof(Scene, memory[31]) / sizeof(float)], 1.0f);
  EXPECT_EQ(seen[0].second[0], 0.0f);
}

TEST_P(Drawing, DevicesMadeInTurnEachDrawIntoTheirOwnTargets)
{
  // The second device is made and used before the first one draws, so the first must return to its
  // own context and target instead of using whichever was active last.
  host::RenderTarget other(side, side);
  other.clear(0, 0, 1, 1);

  drawQuad({255, 0, 0, 255});
  expectNear(at(readBack(), 30, 30), red, 0, "first device's target");
  expectNear(at(other.read(), 30, 30), {0, 0, 255, 255}, 0, "second device's target");
}

INSTANTIATE_TEST_SUITE_P(Contexts, Drawing, ::testing::Values(Headless::desktopOpenGL, Headless::openGLES),
                         [](const auto& info) { return nameOf(info.param); });

} // namespace
