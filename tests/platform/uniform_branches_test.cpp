// Pixel programs tailored at each draw to the outcomes of their uniform branches: the same
// pixels as the shader as compiled, one variant per set of outcomes, a variant that cannot be
// built leaves the shader as compiled drawing, and the layer's setting ORVANE_BRANCH_FOLDING
// turns the tailoring off for the devices made while it says so.
#include <d3d11.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "RenderTarget.h"
#include "d3dgl/testing.h"
#include "orvane/ComRef.h"
#include "support/ImageDifference.h"
#include "support/Programs.h"
#include "support/ScopedEnvironment.h"

namespace
{
using orvane::ComRef;

// The constants, the vertex stage and the pixel stage's input of the programs below.
const std::string programHead = R"(
cbuffer Settings : register(b0) { float4 values; int4 choices; };
struct V { float2 pos : POSITION; };
struct P { float4 pos : SV_POSITION; };
P vs(V input) { P o; o.pos = float4(input.pos, 0, 1); return o; }
)";

// A chain of ifs in a called function, a switch, a condition that joins a uniform to a varying,
// and a condition reached only behind another.
const std::string branchingProgram = programHead + R"(
float3 tint(int mode)
{
    if (mode == 1)
        return float3(1, 0, 0);
    else if (mode == 2)
        return float3(0, 1, 0);
    return float3(0, 0, 1);
}

float4 ps(P input) : SV_TARGET
{
    float3 colour = tint(choices.x) * values.x;
    float alpha;
    switch (choices.y)
    {
    case 0: alpha = 0.25; break;
    case 3: alpha = 0.75; break;
    default: alpha = 1.0; break;
    }
    if (values.y > 0.5 && input.pos.x < 32.0)
        colour = float3(1, 1, 1);
    if (values.z > 0.5)
    {
        if (choices.z == 4)
            colour *= 0.5;
    }
    return float4(colour, alpha);
}
)";

constexpr UINT side = 64;

struct Settings
{
  float values[4];
  std::int32_t choices[4];
};

struct Rgba
{
  int r, g, b, a;
};

// A device of its own (made with the layer's settings as they are then) drawing the branching
// program over all of its target, with the program's constants in a buffer that each draw maps.
struct BranchingQuad
{
  BranchingQuad()
  {
    target.bind();
    const float quad[] = {-1, 1, 1, 1, -1, -1, -1, -1, 1, 1, 1, -1};
    const D3D11_BUFFER_DESC quadDesc{sizeof quad, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA quadData{quad, 0, 0};
    vertices = make<ID3D11Buffer>([&](auto** out) { return device->CreateBuffer(&quadDesc, &quadData, out); });
    const D3D11_BUFFER_DESC settingsDesc{
      sizeof(Settings), D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    constants = make<ID3D11Buffer>([&](auto** out) { return device->CreateBuffer(&settingsDesc, nullptr, out); });

    ID3D11Buffer* vertexBuffers[] = {vertices.get()};
    const UINT stride = 2 * sizeof(float);
    const UINT offset = 0;
    context->IASetVertexBuffers(0, 1, vertexBuffers, &stride, &offset);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ID3D11Buffer* constantBuffers[] = {constants.get()};
    context->PSSetConstantBuffers(0, 1, constantBuffers);
    useProgram(branchingProgram);
  }

  template <class T, class Create>
  ComRef<T> make(Create create)
  {
    ComRef<T> made;
    EXPECT_EQ(create(made.put()), S_OK);
    return made;
  }

  void useProgram(const std::string& source)
  {
    program = support::makeProgram(device, source,
                                   {{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}});
    ASSERT_TRUE(program.complete());
    program.bind(context);
  }

  // Draws the full-target quad with these settings and reads the target back.
  std::vector<std::uint8_t> draw(const Settings& settings)
  {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(context->Map(constants.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    std::memcpy(mapped.pData, &settings, sizeof settings);
    context->Unmap(constants.get(), 0);
    return drawQuad();
  }

  std::vector<std::uint8_t> drawQuad()
  {
    context->Draw(6, 0);
    return target.read().rgba;
  }

  static Settings settings(float scale, float flag, int mode, int choice, float dim = 0.0f, int dimmer = 0)
  {
    return {{scale, flag, dim, 0}, {mode, choice, dimmer, 0}};
  }

  host::RenderTarget target{side, side};
  ID3D11Device* device = target.device();
  ID3D11DeviceContext* context = target.context();
  ComRef<ID3D11Buffer> vertices;
  ComRef<ID3D11Buffer> constants;
  support::Program program;
};

class UniformBranches : public ::testing::Test, protected BranchingQuad
{
protected:
  void TearDown() override
  {
    d3dgl::clearFaults();
    if (context)
      context->ClearState();
  }

  // Draws `source` with each of `chosen` here, folded, and on a device with folding off, as
  // compiled: the same pixels within 1/255.
  void expectDrawsAsCompiled(const std::string& source, const std::vector<Settings>& chosen)
  {
    useProgram(source);
    const support::ScopedEnvironment noFolding("ORVANE_BRANCH_FOLDING", "0");
    BranchingQuad asCompiled;
    asCompiled.useProgram(source);
    for (const Settings& each : chosen)
      EXPECT_LE(support::largestDifference(draw(each), asCompiled.draw(each)), 1) << "values.x " << each.values[0];
  }
};

void expectPixel(const std::vector<std::uint8_t>& pixels, UINT x, Rgba expected, const std::string& where)
{
  const std::uint8_t* p = &pixels[(side / 2 * side + x) * 4];
  EXPECT_NEAR(p[0], expected.r, 1) << where;
  EXPECT_NEAR(p[1], expected.g, 1) << where;
  EXPECT_NEAR(p[2], expected.b, 1) << where;
  EXPECT_NEAR(p[3], expected.a, 1) << where;
}

TEST_F(UniformBranches, EveryOutcomeDrawsWhatTheShaderAsCompiledDraws)
{
  struct Case
  {
    const char* name;
    int mode;
    int choice;
    float flag;
    Rgba left; // x < 32: the varying half of the joined condition holds
    Rgba right;
  };
  const Case cases[] = {
    {"firstIf", 1, 0, 0.0f, {255, 0, 0, 64}, {255, 0, 0, 64}},
    {"elseIf", 2, 3, 0.0f, {0, 255, 0, 191}, {0, 255, 0, 191}},
    {"fallThroughAndDefault", 7, 5, 0.0f, {0, 0, 255, 255}, {0, 0, 255, 255}},
    {"uniformAndVaryingJoined", 1, 3, 1.0f, {255, 255, 255, 191}, {255, 0, 0, 191}},
  };
  const support::ScopedEnvironment noFolding("ORVANE_BRANCH_FOLDING", "0");
  BranchingQuad asCompiled;
  for (const Case& c : cases)
  {
    const Settings chosen = settings(1.0f, c.flag, c.mode, c.choice);
    const int builtBefore = d3dgl::programVariantsBuilt();
    const std::vector<std::uint8_t> folded = draw(chosen);
    EXPECT_EQ(d3dgl::programVariantsBuilt(), builtBefore + 1) << c.name;
    expectPixel(folded, 8, c.left, std::string(c.name) + ", left");
    expectPixel(folded, 56, c.right, std::string(c.name) + ", right");

    EXPECT_EQ(asCompiled.draw(chosen), folded) << c.name;
    EXPECT_EQ(d3dgl::programVariantsBuilt(), builtBefore + 1) << c.name << ": no variant as compiled";
  }
}

// Read by each device as it is made, and kept: "0" draws every program as compiled, any other
// value, or none, tailors it.
TEST(BranchFoldingSetting, EachDeviceKeepsWhatItReadAsItWasMade)
{
  struct Case
  {
    const char* value;
    bool folds;
  };
  const Case cases[] = {{nullptr, true}, {"0", false}, {"1", true}, {"", true}};
  const Settings chosen = BranchingQuad::settings(1.0f, 0.0f, 2, 3);
  for (const Case& c : cases)
  {
    const std::string name = c.value ? '"' + std::string(c.value) + '"' : "unset";
    std::optional<support::ScopedEnvironment> setting(std::in_place, "ORVANE_BRANCH_FOLDING", c.value);
    BranchingQuad quad;
    setting.reset();
    const std::string otherwise = c.folds ? "0" : "1";
    const support::ScopedEnvironment changedSince("ORVANE_BRANCH_FOLDING", otherwise.c_str());
    const int builtBefore = d3dgl::programVariantsBuilt();
    expectPixel(quad.draw(chosen), 40, {0, 255, 0, 191}, name);
    EXPECT_EQ(d3dgl::programVariantsBuilt() - builtBefore, c.folds ? 1 : 0) << name;
  }
}

TEST_F(UniformBranches, ConstantsThatChangeNoOutcomeKeepOneVariant)
{
  const int builtBefore = d3dgl::programVariantsBuilt();
  for (float scale : {0.2f, 0.4f, 0.6f, 0.8f})
    expectPixel(draw(settings(scale, 0.0f, 1, 0)), 40, {static_cast<int>(scale * 255 + 0.5f), 0, 0, 64},
                "scale " + std::to_string(scale));
  // The inner condition is not reached: its outcome does not tell variants apart.
  for (int dimmer : {4, 7})
    expectPixel(draw(settings(1.0f, 0.0f, 1, 0, 0.0f, dimmer)), 40, {255, 0, 0, 64},
                "dimmer " + std::to_string(dimmer) + " behind an untaken branch");
  EXPECT_EQ(d3dgl::programVariantsBuilt(), builtBefore + 1);

  expectPixel(draw(settings(1.0f, 0.0f, 1, 0, 1.0f, 4)), 40, {128, 0, 0, 64}, "dimmed");
  expectPixel(draw(settings(0.5f, 0.0f, 2, 0)), 40, {0, 128, 0, 64}, "another colour");
  EXPECT_EQ(d3dgl::programVariantsBuilt(), builtBefore + 3);
}

// A spot placed by sines of a constant (the same at every pixel) and dimmed by an exponential of
// another, in a colour chosen by a uniform branch.
const std::string orbitingProgram = programHead + R"(
float4 ps(P input) : SV_TARGET
{
    float2 centre = float2(32.0 + 20.0 * cos(values.x * 1.7), 32.0 + 20.0 * sin(values.x * 1.3));
    float glow = exp(-values.y) * (0.5 + 0.5 * sin(values.x));
    float3 colour = float3(0.25, 0.5, 1.0);
    if (choices.x == 1)
        colour = float3(1.0, 0.5, 0.25);
    float spot = saturate(1.0 - length(input.pos.xy - centre) / 24.0);
    return float4(colour * spot * glow, 1.0);
}
)";

TEST_F(UniformBranches, ValuesOfConstantsAloneAreWorkedOutAtEachDraw)
{
  const int builtBefore = d3dgl::programVariantsBuilt();
  const int hoistedBefore = d3dgl::drawsWithHoistedValues();
  // Clocks that move the spot across the target: one variant, new values at every draw.
  std::vector<Settings> clocks;
  for (float clock : {0.0f, 0.9f, 2.3f, 4.1f, 250.7f})
    clocks.push_back(settings(clock, 0.3f, 1, 0));
  expectDrawsAsCompiled(orbitingProgram, clocks);
  EXPECT_EQ(d3dgl::programVariantsBuilt(), builtBefore + 1);
  EXPECT_EQ(d3dgl::drawsWithHoistedValues(), hoistedBefore + 5);
}

// More values of the constants alone than the varyings carry (forty of three components), and one
// constant read again at every step: the values beyond them stay computed per pixel.
const std::string manyValuesProgram = programHead + R"(
float4 ps(P input) : SV_TARGET
{
    float3 sum = 0;
    [unroll] for (int i = 1; i <= 40; ++i)
        sum += sin(values.xyz * i) * saturate(1.0 - abs(input.pos.x - i * 1.5) / 4.0) * values.w;
    if (choices.x == 1)
        sum = sum.zyx;
    return float4(0.5 + 0.25 * sum, 1.0);
}
)";

TEST_F(UniformBranches, ValuesBeyondWhatTheVaryingsCarryStayInThePixelProgram)
{
  const int hoistedBefore = d3dgl::drawsWithHoistedValues();
  expectDrawsAsCompiled(manyValuesProgram, {Settings{{0.3f, 0.7f, 1.3f, 0.9f}, {1, 0, 0, 0}},
                                            Settings{{2.9f, -0.4f, 0.05f, 0.6f}, {0, 0, 0, 0}}});
  EXPECT_EQ(d3dgl::drawsWithHoistedValues(), hoistedBefore + 2);
}

TEST_F(UniformBranches, OnlyRecentlyDrawnVariantsAreKept)
{
  std::vector<Settings> outcomeSets;
  for (int mode : {1, 2, 7})
    for (int choice : {0, 3, 5})
      for (float flag : {0.0f, 1.0f})
        for (int dimming : {0, 1, 2})
          outcomeSets.push_back(settings(1.0f, flag, mode, choice, dimming ? 1.0f : 0.0f, dimming == 1 ? 4 : 0));
  const std::vector<std::uint8_t> first = draw(outcomeSets.front());
  for (const Settings& chosen : outcomeSets)
    draw(chosen);

  int built = d3dgl::programVariantsBuilt();
  draw(outcomeSets.back());
  EXPECT_EQ(d3dgl::programVariantsBuilt(), built) << "the latest variant is kept";
  EXPECT_EQ(draw(outcomeSets.front()), first);
  EXPECT_EQ(d3dgl::programVariantsBuilt(), built + 1) << "the oldest variant is built again";
}

// The early return leaves a variant with a fraction of the code of the others.
const std::string unevenProgram = programHead + R"(
float4 ps(P input) : SV_TARGET
{
    if (choices.w == 0)
        return float4(values.x, 0, 0, 1);
    float3 colour = float3(0, 0, 0);
    [unroll] for (int i = 1; i <= 16; ++i)
        colour += sin(input.pos.xyx * (0.01 * i) + values.xzw) / i;
    if (choices.x == 1)
        colour.r = 1;
    else if (choices.x == 2)
        colour.g = 1;
    if (choices.y == 3)
        colour.b = 1;
    if (values.y > 0.5)
        colour *= 0.5;
    return float4(colour, 1);
}
)";

TEST_F(UniformBranches, ASmallVariantOutlivesLargerOnesDrawnAfterIt)
{
  useProgram(unevenProgram);
  const Settings small = settings(1.0f, 0.0f, 0, 0);
  const std::vector<std::uint8_t> first = draw(small);
  std::vector<Settings> larger;
  for (int mode : {0, 1, 2})
    for (int choice : {0, 3})
      for (float flag : {0.0f, 1.0f})
      {
        larger.push_back(settings(1.0f, flag, mode, choice));
        larger.back().choices[3] = 1;
      }
  for (const Settings& chosen : larger)
    draw(chosen);

  const int built = d3dgl::programVariantsBuilt();
  EXPECT_EQ(draw(small), first);
  EXPECT_EQ(d3dgl::programVariantsBuilt(), built) << "the small variant is still kept";
  draw(larger.front());
  EXPECT_EQ(d3dgl::programVariantsBuilt(), built + 1) << "the first of the larger ones drawn after it is built again";
}

TEST_F(UniformBranches, TheCodeOfShadersNoLongerUsedIsRememberedWithinABound)
{
  d3dgl::forgetProgramVariants();
  std::vector<support::Program> programs;
  for (int i = 0; i < 20; ++i)
  {
    std::string source = branchingProgram; // another constant, so other code
    source.replace(source.find("alpha = 0.25"), 12, "alpha = 0." + std::to_string(100 + i));
    programs.push_back(support::makeProgram(
      device, source, {{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}}));
  }
  EXPECT_GE(d3dgl::rememberedShaderCodes(), 20) << "code in use is kept";
  programs.clear();
  useProgram(branchingProgram);
  EXPECT_LE(d3dgl::rememberedShaderCodes(), 16);
  EXPECT_EQ(draw(settings(1.0f, 0.0f, 2, 3))[(side / 2 * side + 40) * 4 + 1], 255) << "and it still draws";
}

TEST_F(UniformBranches, ConstantsCopiedIntoADefaultBufferChooseTheVariant)
{
  const Settings green = settings(1.0f, 0.0f, 2, 3);
  const D3D11_BUFFER_DESC stagingDesc{sizeof(Settings), D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_WRITE, 0, 0};
  const D3D11_SUBRESOURCE_DATA greenData{&green, 0, 0};
  ComRef<ID3D11Buffer> source =
    make<ID3D11Buffer>([&](auto** out) { return device->CreateBuffer(&stagingDesc, &greenData, out); });
  const D3D11_BUFFER_DESC defaultDesc{sizeof(Settings), D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
  ComRef<ID3D11Buffer> copied =
    make<ID3D11Buffer>([&](auto** out) { return device->CreateBuffer(&defaultDesc, nullptr, out); });
  context->CopyResource(copied.get(), source.get());
  ID3D11Buffer* buffers[] = {copied.get()};
  context->PSSetConstantBuffers(0, 1, buffers);
  expectPixel(drawQuad(), 40, {0, 255, 0, 191}, "copied constants");
}

TEST_F(UniformBranches, AVariantThatFailsToBuildIsReportedOnceAndNotTriedAgain)
{
  // A program of its own: variants are shared by every shader made from the same code.
  std::string source = branchingProgram;
  source.replace(source.find("alpha = 0.25"), 12, "alpha = 0.5");
  useProgram(source);
  d3dgl::failCall("ProgramVariant");
  const int builtBefore = d3dgl::programVariantsBuilt();

  testing::internal::CaptureStderr();
  expectPixel(draw(settings(1.0f, 0.0f, 1, 0)), 40, {255, 0, 0, 128}, "first draw");
  expectPixel(draw(settings(0.5f, 0.0f, 1, 0)), 40, {128, 0, 0, 128}, "same outcomes");
  expectPixel(draw(settings(1.0f, 0.0f, 2, 0)), 40, {0, 255, 0, 128}, "other outcomes");
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(d3dgl::programVariantsBuilt(), builtBefore + 2);
  std::istringstream lines(log);
  std::vector<std::string> reports;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("d3dgl: ", 0) == 0)
      reports.push_back(line);
  ASSERT_EQ(reports.size(), 1u) << log;
  EXPECT_NE(reports[0].find("variant"), std::string::npos) << reports[0];
}

} // namespace
