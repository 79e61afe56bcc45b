// D3DCompile: HLSL to SPIR-V (glslang), SPIR-V to GLSL ES 3.00 (SPIRV-Cross), packed as a code blob
// that the device's CreateVertexShader, CreatePixelShader and CreateInputLayout read.
#include <d3dcompiler.h>

#include <cstring>
#include <string>

#include "TestHooks.h"
#include "compiler/Blob.h"
#include "compiler/HlslToSpirv.h"
#include "compiler/ShaderCode.h"
#include "compiler/SpirvToGlsl.h"

namespace
{
struct Target
{
  d3dgl::ShaderStage stage;
  unsigned major;
  unsigned minor;
};

// Accepts "vs_4_0", "ps_5_0" and the like: shader model 4 and 5 vertex and pixel targets.
bool parseTarget(const char* text, Target& target)
{
  // The exact length keeps the reads at fixed positions below within the string.
  if (!text || std::strlen(text) != 6 || text[2] != '_' || text[4] != '_')
    return false;
  if (std::strncmp(text, "vs", 2) == 0)
    target.stage = d3dgl::ShaderStage::vertex;
  else if (std::strncmp(text, "ps", 2) == 0)
    target.stage = d3dgl::ShaderStage::pixel;
  else
    return false;
  // A character below '0' wraps to a huge unsigned value and fails the range check, as letters do.
  // "vs_4_1" gives 4 and 1 and passes; "ps_5_1" does not.
  target.major = static_cast<unsigned>(text[3] - '0');
  target.minor = static_cast<unsigned>(text[5] - '0');
  return (target.major == 4 && target.minor <= 1) || (target.major == 5 && target.minor == 0);
}

// Reads entries up to the one with a null name; a null array gives an empty preamble. {"COUNT",
// "4"} becomes the line "#define COUNT 4", and a null definition defines the name as empty.
std::string preambleFor(const D3D_SHADER_MACRO* defines)
{
  std::string preamble;
  for (; defines && defines->Name; ++defines)
  {
    preamble += "#define ";
    preamble += defines->Name;
    preamble += ' ';
    preamble += defines->Definition ? defines->Definition : "";
    preamble += '\n';
  }
  return preamble;
}

// Returns E_FAIL whatever happens, so that callers can return its result directly. The text is
// dropped when the caller passed no place for it.
HRESULT failWith(const std::string& messages, ID3DBlob** errors)
{
  if (errors)
    *errors = d3dgl::makeTextBlob(messages.empty() ? std::string("compilation failed\n") : messages);
  return E_FAIL;
}
} // namespace

extern "C" D3DGL_API HRESULT WINAPI D3DCompile(LPCVOID pSrcData, SIZE_T SrcDataSize, LPCSTR pSourceName,
                                               const D3D_SHADER_MACRO* pDefines, ID3DInclude* /*pInclude*/,
                                               LPCSTR pEntrypoint, LPCSTR pTarget, UINT /*Flags1*/, UINT /*Flags2*/,
                                               ID3DBlob** ppCode, ID3DBlob** ppErrorMsgs)
{
  // Both outputs are cleared before any check, so no early return leaves a stale pointer in them.
  if (ppCode)
    *ppCode = nullptr;
  if (ppErrorMsgs)
    *ppErrorMsgs = nullptr;
  if (d3dgl::shouldFail("D3DCompile"))
    return E_FAIL;
  if (!pSrcData || !pEntrypoint || !ppCode)
    return E_INVALIDARG;

  const std::string sourceName = pSourceName ? pSourceName : "";
  Target target{};
  // A null target is reported here with a message, unlike the other missing arguments, which
  // return E_INVALIDARG without one.
  if (!parseTarget(pTarget, target))
    return failWith(sourceName + ": error: invalid target '" + (pTarget ? pTarget : "") + "'\n", ppErrorMsgs);

  d3dgl::HlslSource source;
  // Points into the caller's memory, which has to stay valid until compileHlsl returns. The length
  // goes along because the source need not end in a zero.
  source.text = static_cast<const char*>(pSrcData);
  source.length = SrcDataSize;
  source.name = sourceName;
  source.preamble = preambleFor(pDefines);
  source.entryPoint = pEntrypoint;
  source.stage = target.stage;
  const d3dgl::SpirvResult spirv = d3dgl::compileHlsl(source);
  if (!spirv.succeeded)
    return failWith(spirv.messages, ppErrorMsgs);

  d3dgl::GlslResult glsl = d3dgl::translateToGlsl(spirv.words, target.stage);
  if (!glsl.succeeded)
    return failWith(glsl.messages, ppErrorMsgs);
  // The translator is not told the shader model, so it is filled in here, along with the SPIR-V
  // that tailored variants are built from. Both must be set before serialize.
  glsl.code.modelMajor = target.major;
  glsl.code.modelMinor = target.minor;
  glsl.code.spirv = spirv.words;

  const std::string bytes = d3dgl::serialize(glsl.code);
  *ppCode = new d3dgl::Blob(std::vector<char>(bytes.begin(), bytes.end()));
  // A successful compilation hands its log over only when it contains a warning; the result is
  // S_OK either way.
  if (ppErrorMsgs && spirv.messages.find("WARNING") != std::string::npos)
    *ppErrorMsgs = d3dgl::makeTextBlob(spirv.messages);
  return S_OK;
}
