#include "compiler/HlslToSpirv.h"

#include <climits>
#include <mutex>

// The system glslang is built with its HLSL front end; its headers hide the HLSL-only calls unless told.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

namespace d3dgl
{
namespace
{
constexpr int defaultHlslVersion = 100;

void initializeGlslangOnce()
{
  // glslang's process-wide tables live until the process ends; finalizing them while another
  // thread compiles would break it.
  static std::once_flag once;
  std::call_once(once, [] { glslang::InitializeProcess(); });
}

void appendLog(std::string& messages, const char* log)
{
  if (log && *log)
    messages += log;
}
} // namespace

SpirvResult compileHlsl(const HlslSource& source)
{
  SpirvResult result;
  if (source.length > static_cast<std::size_t>(INT_MAX))
  {
    result.messages = source.name + ": source too long\n";
    return result;
  }
  initializeGlslangOnce();

  const EShLanguage language = source.stage == ShaderStage::vertex ? EShLangVertex : EShLangFragment;
  const auto messageFlags =
    static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules | EShMsgEnhanced);

  glslang::TShader shader(language);
  const char* text = source.text;
  const int length = static_cast<int>(source.length);
  const char* name = source.name.c_str();
  shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
  shader.setPreamble(source.preamble.c_str());
  shader.setEntryPoint(source.entryPoint.c_str());
  shader.setSourceEntryPoint(source.entryPoint.c_str());
  shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, defaultHlslVersion);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  // Keeps the HLSL semantics in the SPIR-V: they name vertex inputs and link the two stages.
  shader.setEnvTargetHlslFunctionality1();
  // Resources without a register get one, as the Direct3D compiler assigns them.
  shader.setAutoMapBindings(true);
  shader.setAutoMapLocations(true);

  const bool parsed = shader.parse(GetDefaultResources(), defaultHlslVersion, false, messageFlags);
  appendLog(result.messages, shader.getInfoLog());
  if (!parsed)
    return result;

  glslang::TProgram program;
  program.addShader(&shader);
  const bool linked = program.link(messageFlags);
  const std::string linkLog = program.getInfoLog() ? program.getInfoLog() : "";
  // glslang links a missing entry point with only a message in the log.
  if (!linked || linkLog.find("Entry point not found") != std::string::npos)
  {
    result.messages += linkLog;
    return result;
  }

  glslang::SpvOptions options;
  options.disableOptimizer = true;
  glslang::GlslangToSpv(*program.getIntermediate(language), result.words, &options);
  result.succeeded = !result.words.empty();
  return result;
}

} // namespace d3dgl
