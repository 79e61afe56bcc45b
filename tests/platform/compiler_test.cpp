// D3DCompile on HLSL text given by pointer and length, and the device's use of the code it makes.
#include <d3d11.h>
#include <d3dcompiler.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "d3dgl/testing.h"
#include "orvane/ComRef.h"
#include "support/Leftovers.h"

namespace
{
struct Compiled
{
  HRESULT result = E_FAIL;
  orvane::ComRef<ID3DBlob> code;
  orvane::ComRef<ID3DBlob> errors;

  std::string message() const { return errors ? static_cast<const char*>(errors->GetBufferPointer()) : ""; }
};

void compile(Compiled& out, const std::string& source, const char* entry, const char* target,
             const D3D_SHADER_MACRO* defines = nullptr, const char* name = "Orvane-Visuals")
{
  out.result = D3DCompile(source.data(), source.size(), name, defines, nullptr, entry, target,
                          D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, out.code.put(), out.errors.put());
}

const char* const program = R"(
struct V { float2 pos : POSITION; float4 color : COLOR; float distance : TEXCOORD; };
struct P { float4 pos : SV_POSITION; float4 color : COLOR; };
P vs(V input) { P o; o.pos = float4(input.pos, input.distance, 1); o.color = input.color; return o; }
float4 ps(P input) : SV_TARGET { return input.color; }
)";

TEST(Compiler, ReadsExactlyTheGivenLengthOfSource)
{
  // The text is not zero-terminated: what follows it must not be read.
  const std::string source = program;
  const std::string withTrailer = source + "this is not HLSL at all {";
  Compiled compiled;
  const HRESULT result =
    D3DCompile(withTrailer.data(), source.size(), "Orvane-Visuals", nullptr, nullptr, "ps", "ps_4_0",
               D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, compiled.code.put(), compiled.errors.put());
  EXPECT_EQ(result, S_OK) << compiled.message();
  ASSERT_TRUE(compiled.code);
  EXPECT_GT(compiled.code->GetBufferSize(), 0u);
  EXPECT_FALSE(compiled.errors);
}

TEST(Compiler, ErrorNamesTheSourceAndLine)
{
  const std::string source = "\nfloat4 ps() : SV_TARGET\n{\n  return undeclared;\n}\n";
  Compiled compiled;
  compile(compiled, source, "ps", "ps_4_0");
  EXPECT_EQ(compiled.result, E_FAIL);
  EXPECT_FALSE(compiled.code);
  ASSERT_TRUE(compiled.errors);
  const auto* text = static_cast<const char*>(compiled.errors->GetBufferPointer());
  EXPECT_EQ(std::strlen(text) + 1, compiled.errors->GetBufferSize()) << "zero-terminated text";
  EXPECT_NE(compiled.message().find("Orvane-Visuals:4:"), std::string::npos) << compiled.message();
  EXPECT_NE(compiled.message().find("undeclared"), std::string::npos) << compiled.message();
}

struct FailureCase
{
  const char* name;
  const char* entry;
  const char* target;
  const char* messagePart;
};

class CompilerFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(CompilerFailure, FailsWithAMessage)
{
  Compiled compiled;
  compile(compiled, program, GetParam().entry, GetParam().target);
  EXPECT_EQ(compiled.result, E_FAIL);
  EXPECT_FALSE(compiled.code);
  EXPECT_NE(compiled.message().find(GetParam().messagePart), std::string::npos) << compiled.message();
}

INSTANTIATE_TEST_SUITE_P(Cases, CompilerFailure,
                         ::testing::Values(FailureCase{"missingEntryPoint", "main", "ps_4_0", "Entry point not found"},
                                           FailureCase{"geometryTarget", "vs", "gs_4_0", "invalid target"},
                                           FailureCase{"shaderModel2", "vs", "vs_2_0", "invalid target"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Compiler, MacrosAreDefinedBeforeTheSource)
{
  const std::string source = "float4 ps() : SV_TARGET { return COLOUR; }";
  const D3D_SHADER_MACRO defines[] = {{"COLOUR", "float4(1, 0, 0, 1)"}, {nullptr, nullptr}};
  Compiled with;
  compile(with, source, "ps", "ps_4_0", defines);
  EXPECT_EQ(with.result, S_OK) << with.message();
  Compiled without;
  compile(without, source, "ps", "ps_4_0");
  EXPECT_EQ(without.result, E_FAIL);
}

class CompiledCode : public ::testing::Test
{
protected:
  void SetUp() override
  {
    leftovers.reset();
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                                nullptr, nullptr),
              S_OK);
  }
  void TearDown() override
  {
    device->Release();
    EXPECT_EQ(leftovers.text(), "");
  }

  HRESULT layoutFor(const Compiled& vertexCode, const D3D11_INPUT_ELEMENT_DESC* elements, UINT count)
  {
    ID3D11InputLayout* layout = nullptr;
    const HRESULT result = device->CreateInputLayout(elements, count, vertexCode.code->GetBufferPointer(),
                                                     vertexCode.code->GetBufferSize(), &layout);
    EXPECT_EQ(layout != nullptr, SUCCEEDED(result));
    if (layout)
      layout->Release();
    return result;
  }

  ID3D11Device* device = nullptr;
  Leftovers leftovers;
};

TEST_F(CompiledCode, InputLayoutMatchesElementsToInputsBySemantic)
{
  Compiled vertexCode;
  compile(vertexCode, program, "vs", "vs_4_0");
  ASSERT_EQ(vertexCode.result, S_OK) << vertexCode.message();

  // Any order, any case, extra elements allowed.
  const D3D11_INPUT_ELEMENT_DESC shuffled[] = {
    {"texcoord", 0, DXGI_FORMAT_R32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"Position", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}};
  EXPECT_EQ(layoutFor(vertexCode, shuffled, 4), S_OK);

  const D3D11_INPUT_ELEMENT_DESC wrongIndex[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 1, DXGI_FORMAT_R32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0}};
  EXPECT_EQ(layoutFor(vertexCode, wrongIndex, 3), E_INVALIDARG);
  EXPECT_EQ(layoutFor(vertexCode, wrongIndex, 2), E_INVALIDARG) << "TEXCOORD missing";
}

TEST_F(CompiledCode, ShadersAcceptOnlyCodeOfTheirStage)
{
  Compiled vertexCode;
  Compiled pixelCode;
  compile(vertexCode, program, "vs", "vs_4_0");
  compile(pixelCode, program, "ps", "ps_4_0");
  ASSERT_EQ(vertexCode.result, S_OK);
  ASSERT_EQ(pixelCode.result, S_OK);

  ID3D11VertexShader* vertexShader = nullptr;
  ID3D11PixelShader* pixelShader = nullptr;
  EXPECT_EQ(device->CreateVertexShader(pixelCode.code->GetBufferPointer(), pixelCode.code->GetBufferSize(), nullptr,
                                       &vertexShader),
            E_INVALIDARG);
  EXPECT_EQ(device->CreatePixelShader(vertexCode.code->GetBufferPointer(), vertexCode.code->GetBufferSize(), nullptr,
                                      &pixelShader),
            E_INVALIDARG);
  const char garbage[] = "DXBC\x01\x02\x03";
  EXPECT_EQ(device->CreateVertexShader(garbage, sizeof garbage, nullptr, &vertexShader), E_INVALIDARG);
  EXPECT_EQ(vertexShader, nullptr);
  EXPECT_EQ(pixelShader, nullptr);
}

std::string readFile(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST_F(CompiledCode, TheAddOnShadingSourceMakesShadersAndItsInputLayout)
{
  const std::string source = readFile(std::string(ORVANE_SOURCE_DIR) + "/src/shaders/scenes.hlsl") +
                             readFile(std::string(ORVANE_SOURCE_DIR) + "/src/shaders/programs.hlsl");
  ASSERT_FALSE(source.empty());
  Compiled vertexCode;
  Compiled pixelCode;
  compile(vertexCode, source, "vs", "vs_4_0");
  compile(pixelCode, source, "ps", "ps_4_0");
  ASSERT_EQ(vertexCode.result, S_OK) << vertexCode.message();
  ASSERT_EQ(pixelCode.result, S_OK) << pixelCode.message();

  ID3D11VertexShader* vertexShader = nullptr;
  ID3D11PixelShader* pixelShader = nullptr;
  EXPECT_EQ(device->CreateVertexShader(vertexCode.code->GetBufferPointer(), vertexCode.code->GetBufferSize(), nullptr,
                                       &vertexShader),
            S_OK);
  EXPECT_EQ(device->CreatePixelShader(pixelCode.code->GetBufferPointer(), pixelCode.code->GetBufferSize(), nullptr,
                                      &pixelShader),
            S_OK);
  const D3D11_INPUT_ELEMENT_DESC elements[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0}};
  EXPECT_EQ(layoutFor(vertexCode, elements, 3), S_OK);
  if (vertexShader)
    vertexShader->Release();
  if (pixelShader)
    pixelShader->Release();
}

} // namespace
