// A Direct3D 11 device attached to a host's OpenGL context: draws land upright and in place in
// the framebuffer the host has bound, pixel positions count from the top-left, the host's state
// and error flags stay as they were, and contexts the layer cannot draw through are refused.
#include <d3d11.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "d3dgl/attach.h"
#include "d3dgl/gl_state.h"
#include "d3dgl/testing.h"
#include "orvane/ComRef.h"
#include "support/KodiGl.h"
#include "support/Leftovers.h"
#include "support/Programs.h"

namespace
{
using orvane::ComRef;

// Paints each pixel with its own Direct3D position: red the column, green the row. The quad
// covers the upper half of the viewport only, so a picture upside down shows at once.
constexpr char positionProgram[] = R"(
float4 vs(float2 pos : POSITION) : SV_POSITION { return float4(pos, 0.0, 1.0); }
float4 ps(float4 p : SV_POSITION) : SV_TARGET { return float4((p.xy - 0.5) / 255.0, 1.0, 1.0); }
)";
constexpr float upperHalf[] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 1.0f, 0.0f};

struct Area
{
  int x, y, width, height;
};

// Everything one attached device needs to draw the position quad.
struct PositionQuad
{
  explicit PositionQuad(ComRef<ID3D11DeviceContext> attached) : context(std::move(attached))
  {
    context->GetDevice(device.put());
    program = support::makeProgram(device.get(), positionProgram,
                                   {{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}});
    const D3D11_BUFFER_DESC desc = {sizeof(upperHalf), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA data = {upperHalf, 0, 0};
    device->CreateBuffer(&desc, &data, vertices.put());
  }

  bool complete() const { return program.complete() && vertices; }

  void draw(const Area& area)
  {
    ID3D11DeviceContext* c = context.get();
    const D3D11_VIEWPORT viewport = {static_cast<float>(area.x),
                                     static_cast<float>(area.y),
                                     static_cast<float>(area.width),
                                     static_cast<float>(area.height),
                                     0.0f,
                                     1.0f};
    const UINT stride = 8;
    const UINT offset = 0;
    ID3D11Buffer* const buffers[] = {vertices.get()};
    c->RSSetViewports(1, &viewport);
    program.bind(c);
    c->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    c->Draw(4, 0);
  }

  ComRef<ID3D11DeviceContext> context;
  ComRef<ID3D11Device> device;
  support::Program program;
  ComRef<ID3D11Buffer> vertices;
};

// The attached device's context, with the one reference the layer hands over.
ComRef<ID3D11DeviceContext> attach()
{
  std::string why;
  ComRef<ID3D11DeviceContext> context;
  *context.put() = d3dgl::attachToCurrentGlContext(why);
  EXPECT_TRUE(context) << why;
  return context;
}

// Every pixel of the framebuffer: the upper half of each area shows its own position, the rest
// is as cleared (all zero).
void expectQuads(const std::vector<std::uint8_t>& rows, int width, int height, const std::vector<Area>& areas)
{
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
    {
      bool painted = false;
      for (const Area& area : areas)
        painted = painted || (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height / 2);
      const std::uint8_t* pixel = &rows[(static_cast<std::size_t>(y) * width + x) * 4];
      const int want[4] = {painted ? x : 0, painted ? y : 0, painted ? 255 : 0, painted ? 255 : 0};
      if ((pixel[0] != want[0] || pixel[1] != want[1] || pixel[2] != want[2] || pixel[3] != want[3]) && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(pixel[0]) << "," << int(pixel[1]) << ","
                      << int(pixel[2]) << "," << int(pixel[3]) << ", not " << want[0] << "," << want[1] << ","
                      << want[2] << "," << want[3];
    }
  EXPECT_EQ(wrong, 0);
}

class AttachedDevice : public ::testing::Test
{
protected:
  void SetUp() override
  {
    kodigl::releaseCurrent();
    leftovers.reset();
  }
  void TearDown() override { EXPECT_EQ(leftovers.text(), ""); }
  Leftovers leftovers;
};

TEST_F(AttachedDevice, DrawsUprightAndInPlaceIntoTheHostsFramebuffer)
{
  struct Case
  {
    const char* what;
    kodigl::Profile profile;
    kodigl::Framebuffer framebuffer;
  };
  const Case cases[] = {
    {"core profile, framebuffer object", kodigl::Profile::core, kodigl::Framebuffer::object},
    {"compatibility profile, framebuffer object", kodigl::Profile::compatibility, kodigl::Framebuffer::object},
    {"core profile, window-like default framebuffer", kodigl::Profile::core, kodigl::Framebuffer::pbuffer},
  };
  const Area area = {13, 7, 40, 24};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    kodigl::Context kodi(c.profile, c.framebuffer, 64, 48);
    kodi.clear(0.0f, 0.0f, 0.0f, 0.0f);
    {
      PositionQuad quad(attach());
      ASSERT_TRUE(quad.complete());
      const d3dgl::GlStateSnapshot before = d3dgl::GlStateSnapshot::save();
      quad.draw(area);
      EXPECT_EQ(d3dgl::differences(d3dgl::GlStateSnapshot::save(), before), "");
      EXPECT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));
      eglGetError();
    }
    // Nothing of the device's end is left pending on the host's thread, in GL or in EGL.
    EXPECT_EQ(eglGetError(), EGL_SUCCESS);
    expectQuads(kodi.rows(), kodi.width, kodi.height, {area});
    EXPECT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Kodi creates a visualization twice when it is chosen, so two devices may draw in one context.
TEST_F(AttachedDevice, TwoDevicesShareOneHostContext)
{
  kodigl::Context kodi(kodigl::Profile::compatibility);
  kodi.clear(0.0f, 0.0f, 0.0f, 0.0f);
  const Area first = {0, 0, 20, 20};
  const Area second = {24, 4, 20, 20};
  const Area third = {44, 26, 20, 20};
  {
    PositionQuad two(attach());
    {
      PositionQuad one(attach());
      ASSERT_TRUE(one.complete() && two.complete());
      one.draw(first);
      two.draw(second);
    }
    two.draw(third);
  }
  expectQuads(kodi.rows(), kodi.width, kodi.height, {first, second, third});
  EXPECT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(AttachedDevice, RefusesContextsItCannotDrawThrough)
{
  std::string why;
  EXPECT_EQ(d3dgl::attachToCurrentGlContext(why), nullptr);
  EXPECT_EQ(why, "no OpenGL context is current on this thread");

  {
    kodigl::Context kodi(kodigl::Profile::es, kodigl::Framebuffer::none);
    EXPECT_EQ(d3dgl::attachToCurrentGlContext(why), nullptr);
    EXPECT_EQ(why.rfind("the current context is OpenGL ES 3", 0), 0u) << why;
  }

  // A headless device leaves its own context current; that is never the host's.
  ComRef<ID3D11Device> headless;
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                              headless.put(), nullptr, nullptr),
            S_OK);
  EXPECT_EQ(d3dgl::attachToCurrentGlContext(why), nullptr);
  EXPECT_EQ(why, "the current OpenGL context is a headless Direct3D device's own, not the host's");
}

// The layer's GL functions come from the host context's own loader, and its EGL or GLX library
// from the host's process: with one of them missing the device is not made, nothing is left
// behind and no GL error is raised, and once it is back the same context serves.
TEST_F(AttachedDevice, RefusesAContextWhoseLoaderOrLibraryLacksWhatItNeeds)
{
  struct Case
  {
    const char* fault;
    const char* why;
  };
  const Case cases[] = {
    {"glGetString", "eglGetProcAddress gives no glGetString"},
    {"glClipControl", "eglGetProcAddress gives no glClipControl"},
    {"glViewportIndexedfv", "eglGetProcAddress gives no glViewportIndexedfv"},
    {"libEGL.so.1", "cannot find the current OpenGL context: libEGL.so.1 cannot be opened; neither "
                    "libGLX.so.0 nor libGL.so.1 is loaded in this process"},
  };
  kodigl::Context kodi(kodigl::Profile::core);
  kodi.clear(0.0f, 0.0f, 0.0f, 0.0f);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.fault);
    d3dgl::failCall(c.fault);
    std::string why;
    EXPECT_EQ(d3dgl::attachToCurrentGlContext(why), nullptr);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(leftovers.text(), "");
    EXPECT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));
    d3dgl::clearFaults();

    PositionQuad quad(attach());
    ASSERT_TRUE(quad.complete());
    quad.draw({0, 0, 16, 16});
  }
  expectQuads(kodi.rows(), kodi.width, kodi.height, {{0, 0, 16, 16}});
  EXPECT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Mesa reads the version override once per process, so the old context is made in a fresh one.
TEST_F(AttachedDevice, RefusesOpenGLBelow45)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
  EXPECT_EXIT(
    {
      kodigl::Context kodi(kodigl::Profile::core, kodigl::Framebuffer::none, 1, 1, 3, 3);
      std::string why;
      const bool refused = d3dgl::attachToCurrentGlContext(why) == nullptr;
      std::fprintf(stderr, "%s\n", why.c_str());
      std::exit(refused && why.rfind("the current OpenGL context is version 3.3", 0) == 0 ? 0 : 1);
    },
    ::testing::ExitedWithCode(0), "the current OpenGL context is version 3.3");
  unsetenv("MESA_GL_VERSION_OVERRIDE");
}

} // namespace
