// A Direct3D 11 device attached to a host's OpenGL or OpenGL ES context: draws land upright and in
// place in the framebuffer the host has bound, pixel positions count from the top-left, the host's
// state and error flags stay as they were, and contexts the layer cannot draw through are refused,
// as are objects an OpenGL ES context cannot stand for.
#include <d3d11.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "d3dgl/attach.h"
#include "d3dgl/gl_state.h"
#include "d3dgl/testing.h"
#include "orvane/ComRef.h"
#include "support/HeldMesa.h"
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
    {"OpenGL ES, window-like default framebuffer", kodigl::Profile::es, kodigl::Framebuffer::pbuffer},
    {"OpenGL ES, framebuffer object with a renderbuffer", kodigl::Profile::es, kodigl::Framebuffer::renderbuffer},
    {"OpenGL ES, framebuffer object with a texture", kodigl::Profile::es, kodigl::Framebuffer::object},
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

// A uniform branch: red where the constant is 1, blue otherwise.
constexpr char choosingProgram[] = R"(
cbuffer Choice : register(b0) { int4 choice; };
float4 vs(float2 pos : POSITION) : SV_POSITION { return float4(pos, 0.0, 1.0); }
float4 ps(float4 p : SV_POSITION) : SV_TARGET
{
    if (choice.x == 1)
        return float4(1.0, 0.0, 0.0, 1.0);
    return float4(0.0, 0.0, 1.0, 1.0);
}
)";

// The colour of the framebuffer's first pixel, as "r,g,b,a".
std::string firstPixel(const std::vector<std::uint8_t>& rows)
{
  return std::to_string(rows[0]) + "," + std::to_string(rows[1]) + "," + std::to_string(rows[2]) + "," +
         std::to_string(rows[3]);
}

// On an attached device each variant of a pixel program is built on a thread of the layer's own. A
// draw whose variant is not ready goes on with the variant drawn before (before the first, it draws
// nothing), and programVariantsReady tells a host when draws with given constants would have their
// own, taking the finished ones over without touching the host's state.
TEST_F(AttachedDevice, DrawsWhoseVariantIsNotReadyGoOnWithTheOneBefore)
{
  kodigl::Context kodi(kodigl::Profile::core, kodigl::Framebuffer::object, 8, 8);
  kodi.clear(0.0f, 0.0f, 0.0f, 0.0f);
  {
    const ComRef<ID3D11DeviceContext> context = attach();
    ComRef<ID3D11Device> device;
    context->GetDevice(device.put());
    const support::Program program = support::makeProgram(
      device.get(), choosingProgram, {{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}});
    const float wholeViewport[] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f};
    const D3D11_BUFFER_DESC vertexDesc = {sizeof(wholeViewport), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA vertexData = {wholeViewport, 0, 0};
    ComRef<ID3D11Buffer> vertices;
    ComRef<ID3D11Buffer> constants;
    const D3D11_BUFFER_DESC constantDesc = {16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE,
                                           0, 0};
    ASSERT_EQ(device->CreateBuffer(&vertexDesc, &vertexData, vertices.put()), S_OK);
    ASSERT_EQ(device->CreateBuffer(&constantDesc, nullptr, constants.put()), S_OK);
    ASSERT_TRUE(program.complete());

    const auto choiceBytes = [](int choice)
    {
      std::vector<unsigned char> bytes(16, 0);
      std::memcpy(bytes.data(), &choice, sizeof choice);
      return bytes;
    };
    const auto draw = [&](int choice)
    {
      const std::vector<unsigned char> bytes = choiceBytes(choice);
      D3D11_MAPPED_SUBRESOURCE mapped = {};
      ASSERT_EQ(context->Map(constants.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
      std::memcpy(mapped.pData, bytes.data(), bytes.size());
      context->Unmap(constants.get(), 0);
      const D3D11_VIEWPORT viewport = {0.0f, 0.0f, 8.0f, 8.0f, 0.0f, 1.0f};
      const UINT stride = 8;
      const UINT offset = 0;
      ID3D11Buffer* const vertexBuffers[] = {vertices.get()};
      ID3D11Buffer* const constantBuffers[] = {constants.get()};
      context->RSSetViewports(1, &viewport);
      program.bind(context.get());
      context->PSSetConstantBuffers(0, 1, constantBuffers);
      context->IASetVertexBuffers(0, 1, vertexBuffers, &stride, &offset);
      context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
      context->Draw(4, 0);
    };
    // Asked until it answers true (a call that takes a variant over answers false), leaving the
    // host's state as it was.
    const auto ready = [&](int choice, int calls)
    {
      const d3dgl::GlStateSnapshot before = d3dgl::GlStateSnapshot::save();
      bool answer = false;
      for (int call = 0; call < calls && !answer; ++call)
        answer = d3dgl::programVariantsReady(program.vertexShader.get(), program.pixelShader.get(), {choiceBytes(choice)});
      EXPECT_EQ(d3dgl::differences(d3dgl::GlStateSnapshot::save(), before), "");
      return answer;
    };

    struct Step
    {
      int choice;
      const char* whileBuilt; // the first pixel while its variant is being built
      const char* built;
    };
    const Step steps[] = {
      {1, "0,0,0,0", "255,0,0,255"},     // no variant to go on with: nothing is drawn
      {2, "255,0,0,255", "0,0,255,255"}, // the variant drawn before goes on
    };
    const int missesBefore = d3dgl::programVariantMisses();
    for (const Step& step : steps)
    {
      SCOPED_TRACE("choice " + std::to_string(step.choice));
      d3dgl::pauseProgramVariantBuilders(true);
      draw(step.choice);
      EXPECT_EQ(firstPixel(kodi.rows()), step.whileBuilt);
      EXPECT_FALSE(ready(step.choice, 1));
      d3dgl::pauseProgramVariantBuilders(false);
      d3dgl::waitForProgramVariants();
      EXPECT_TRUE(ready(step.choice, 3));
      draw(step.choice);
      EXPECT_EQ(firstPixel(kodi.rows()), step.built);
    }
    EXPECT_EQ(d3dgl::programVariantMisses(), missesBefore + 2);
  }
  EXPECT_EQ(kodigl::takeError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(AttachedDevice, RefusesContextsItCannotDrawThrough)
{
  std::string why;
  EXPECT_EQ(d3dgl::attachToCurrentGlContext(why), nullptr);
  EXPECT_EQ(why, "no OpenGL context is current on this thread");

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

// Versions below what the layer needs. Mesa reads its version overrides once per process, so each
// old context is made in a fresh one.
TEST_F(AttachedDevice, RefusesVersionsBelowDesktopOpenGL45AndOpenGLES30)
{
  struct Case
  {
    const char* variable;
    const char* version;
    kodigl::Profile profile;
    int major;
    int minor;
    const char* why;
  };
  const Case cases[] = {
    {"MESA_GL_VERSION_OVERRIDE", "3.3", kodigl::Profile::core, 3, 3, "the current OpenGL context is version 3.3"},
    {"MESA_GLES_VERSION_OVERRIDE", "2.0", kodigl::Profile::es, 2, 0, "the current context is OpenGL ES 2.0"},
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases)
  {
    setenv(c.variable, c.version, 1);
    EXPECT_EXIT(
      {
        kodigl::Context kodi(c.profile, kodigl::Framebuffer::none, 1, 1, c.major, c.minor);
        std::string why;
        const bool refused = d3dgl::attachToCurrentGlContext(why) == nullptr;
        const bool clean = kodigl::takeError() == GL_NO_ERROR && d3dgl::liveObjects() == 0;
        std::fprintf(stderr, "%s\n", why.c_str());
        std::exit(refused && clean && why.rfind(c.why, 0) == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), c.why);
    unsetenv(c.variable);
  }
}

// What a Direct3D 11 device may ask for that OpenGL ES cannot draw is refused when the object is
// made: wireframe, a second source colour in blending, BGRA textures and level bias at all; depth
// clipping off and mirrored clamping where the context lacks their extensions. Anisotropic
// filtering without its extension falls back to trilinear filtering.
TEST_F(AttachedDevice, OnOpenGLESRefusesTheObjectsTheContextCannotStandFor)
{
  struct Case
  {
    const char* what;
    HRESULT (*make)(ID3D11Device* device);
    HRESULT withoutExtensions; // on OpenGL ES 3.0 without them
    HRESULT withExtensions;    // on Mesa's OpenGL ES 3.2
  };
  const auto rasterizer = [](D3D11_FILL_MODE fill, BOOL depthClip)
  { return D3D11_RASTERIZER_DESC{fill, D3D11_CULL_NONE, FALSE, 0, 0.0f, 0.0f, depthClip, FALSE, FALSE, FALSE}; };
  static const auto sampler = [](D3D11_FILTER filter, D3D11_TEXTURE_ADDRESS_MODE address, float bias)
  {
    D3D11_SAMPLER_DESC desc{};
    desc.Filter = filter;
    desc.AddressU = desc.AddressV = desc.AddressW = address;
    desc.MipLODBias = bias;
    desc.MaxAnisotropy = 4;
    desc.MaxLOD = D3D11_FLOAT32_MAX;
    return desc;
  };
  static const auto makeRasterizer = [](ID3D11Device* device, const D3D11_RASTERIZER_DESC& desc)
  {
    ComRef<ID3D11RasterizerState> state;
    return device->CreateRasterizerState(&desc, state.put());
  };
  static const auto makeSampler = [](ID3D11Device* device, const D3D11_SAMPLER_DESC& desc)
  {
    ComRef<ID3D11SamplerState> state;
    return device->CreateSamplerState(&desc, state.put());
  };
  static const D3D11_RASTERIZER_DESC solid = rasterizer(D3D11_FILL_SOLID, TRUE);
  static const D3D11_RASTERIZER_DESC wireframe = rasterizer(D3D11_FILL_WIREFRAME, TRUE);
  static const D3D11_RASTERIZER_DESC noDepthClip = rasterizer(D3D11_FILL_SOLID, FALSE);
  const Case cases[] = {
    {"solid, depth clipped", [](ID3D11Device* d) { return makeRasterizer(d, solid); }, S_OK, S_OK},
    {"wireframe", [](ID3D11Device* d) { return makeRasterizer(d, wireframe); }, E_INVALIDARG, E_INVALIDARG},
    {"depth clipping off", [](ID3D11Device* d) { return makeRasterizer(d, noDepthClip); }, E_INVALIDARG, S_OK},
    {"linear, clamped",
     [](ID3D11Device* d)
     { return makeSampler(d, sampler(D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP, 0.0f)); },
     S_OK, S_OK},
    {"anisotropic",
     [](ID3D11Device* d)
     { return makeSampler(d, sampler(D3D11_FILTER_ANISOTROPIC, D3D11_TEXTURE_ADDRESS_WRAP, 0.0f)); },
     S_OK, S_OK},
    {"mirrored once",
     [](ID3D11Device* d)
     { return makeSampler(d, sampler(D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_MIRROR_ONCE, 0.0f)); },
     E_INVALIDARG, S_OK},
    {"level bias",
     [](ID3D11Device* d)
     { return makeSampler(d, sampler(D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP, 0.5f)); },
     E_INVALIDARG, E_INVALIDARG},
    {"second source colour",
     [](ID3D11Device* d)
     {
       D3D11_BLEND_DESC desc{};
       desc.RenderTarget[0] = {TRUE,
                               D3D11_BLEND_SRC1_COLOR,
                               D3D11_BLEND_ZERO,
                               D3D11_BLEND_OP_ADD,
                               D3D11_BLEND_ONE,
                               D3D11_BLEND_ZERO,
                               D3D11_BLEND_OP_ADD,
                               D3D11_COLOR_WRITE_ENABLE_ALL};
       ComRef<ID3D11BlendState> state;
       return d->CreateBlendState(&desc, state.put());
     },
     E_INVALIDARG, E_INVALIDARG},
    {"BGRA texture",
     [](ID3D11Device* d)
     {
       const D3D11_TEXTURE2D_DESC desc{
         4, 4, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
       ComRef<ID3D11Texture2D> texture;
       return d->CreateTexture2D(&desc, nullptr, texture.put());
     },
     E_INVALIDARG, E_INVALIDARG},
  };
  // What is wrong with making each object on a device attached to the context current now.
  const auto madeAsExpected = [&cases](bool extensions)
  {
    std::string wrong;
    const Leftovers leftovers;
    {
      ComRef<ID3D11DeviceContext> context = attach();
      ComRef<ID3D11Device> device;
      context->GetDevice(device.put());
      for (const Case& c : cases)
      {
        const HRESULT want = extensions ? c.withExtensions : c.withoutExtensions;
        if (c.make(device.get()) != want)
          wrong += std::string(c.what) + (want == S_OK ? " refused; " : " made; ");
      }
    }
    if (kodigl::takeError() != GL_NO_ERROR)
      wrong += "a GL error; ";
    if (const std::string left = leftovers.text(); !left.empty())
      wrong += left + "; ";
    return wrong;
  };

  // A child process, which runs this test from its start up to there.
  heldmesa::inChildProcess(&heldmesa::es30WithoutExtensions,
                           [&]
                           {
                             kodigl::Context kodi(kodigl::Profile::es, kodigl::Framebuffer::none);
                             return madeAsExpected(false);
                           });
  kodigl::Context kodi(kodigl::Profile::es, kodigl::Framebuffer::none);
  EXPECT_EQ(madeAsExpected(true), "");
}

} // namespace
