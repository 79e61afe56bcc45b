#include "compiler/SpirvToGlsl.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include <spirv_cross/spirv_glsl.hpp>

#include "compiler/TargetOrientation.h"
#include "compiler/UniformHoisting.h"

namespace d3dgl
{
namespace
{
// The GLSL that OpenGL ES 3.0 takes, and desktop OpenGL 4.5 with it (its ES 3 compatibility).
constexpr unsigned glslVersion = 300;

using spirv_cross::CompilerGLSL;
using spirv_cross::Resource;
using spirv_cross::SmallVector;

std::string semanticOf(const CompilerGLSL& compiler, spirv_cross::ID id)
{
  return compiler.get_decoration_string(id, spv::DecorationHlslSemanticGOOGLE);
}

// Names the stage's non-built-in varyings by semantic and drops their locations, so that GL
// matches them by name across the two programs.
void nameVaryings(CompilerGLSL& compiler, const SmallVector<Resource>& varyings)
{
  for (const Resource& varying : varyings)
  {
    std::string name;
    unsigned index = 0;
    splitSemantic(semanticOf(compiler, varying.id), name, index);
    if (name.empty())
      continue;
    compiler.set_name(varying.id, varyingName(name, index));
    compiler.unset_decoration(varying.id, spv::DecorationLocation);
  }
}

// Names each constant buffer's block after the slot it is bound from.
void nameConstantBlocks(CompilerGLSL& compiler, const SmallVector<Resource>& blocks)
{
  for (const Resource& block : blocks)
    compiler.set_name(block.base_type_id, constantBlockName(compiler.get_decoration(block.id, spv::DecorationBinding)));
}

// The translation proper; SPIRV-Cross reports what it cannot translate (and running out of
// memory) by throwing.
void translate(const std::vector<std::uint32_t>& words, ShaderStage stage, ShaderCode& code)
{
  CompilerGLSL compiler(words);
  CompilerGLSL::Options options = compiler.get_common_options();
  options.version = glslVersion;
  options.es = true;
  options.vulkan_semantics = false;
  // Direct3D computes in full 32-bit precision throughout.
  options.fragment.default_float_precision = CompilerGLSL::Options::Highp;
  options.fragment.default_int_precision = CompilerGLSL::Options::Highp;
  // Direct3D clips depth to 0..w, GL without clip control to -w..w: z is mapped from one to the other.
  options.vertex.fixup_clipspace = stage == ShaderStage::vertex;
  compiler.set_common_options(options);

  // GL has no separate samplers: each texture/sampler pair becomes one combined sampler on its
  // own texture unit, and the draw binds the pair's view and sampler to that unit.
  // Textures read without a sampler (Load) still need one in GLSL: a placeholder is paired with them.
  compiler.build_dummy_sampler_for_combined_images();
  compiler.build_combined_image_samplers();
  const auto& combined = compiler.get_combined_image_samplers();
  for (std::size_t i = 0; i < combined.size(); ++i)
  {
    ShaderTexture texture;
    texture.unit = static_cast<unsigned>(i);
    texture.textureSlot = compiler.get_decoration(combined[i].image_id, spv::DecorationBinding);
    texture.samplerSlot = compiler.get_decoration(combined[i].sampler_id, spv::DecorationBinding);
    compiler.set_name(combined[i].combined_id, combinedSamplerName(texture.unit));
    code.textures.push_back(texture);
  }

  const spirv_cross::ShaderResources resources = compiler.get_shader_resources();
  nameConstantBlocks(compiler, resources.uniform_buffers);
  if (stage == ShaderStage::vertex)
  {
    for (const Resource& stageInput : resources.stage_inputs)
    {
      ShaderInput input;
      splitSemantic(semanticOf(compiler, stageInput.id), input.semanticName, input.semanticIndex);
      input.location = compiler.get_decoration(stageInput.id, spv::DecorationLocation);
      code.inputs.push_back(input);
    }
    nameVaryings(compiler, resources.stage_outputs);
  }
  else
  {
    nameVaryings(compiler, resources.stage_inputs);
  }

  code.stage = stage;
  code.glsl = compiler.compile();
}
} // namespace

void splitSemantic(const std::string& semantic, std::string& name, unsigned& index)
{
  std::size_t digits = semantic.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1])))
    --digits;
  name.clear();
  for (std::size_t i = 0; i < digits; ++i)
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(semantic[i])));
  // Direct3D semantic indices are small; a run of digits too long for one is clamped, never thrown over.
  constexpr unsigned maxIndex = 0xffff;
  index = 0;
  for (std::size_t i = digits; i < semantic.size(); ++i)
    index = std::min(index * 10 + static_cast<unsigned>(semantic[i] - '0'), maxIndex);
}

std::string constantBlockName(unsigned slot)
{
  return "d3dgl_constants" + std::to_string(slot);
}

std::string combinedSamplerName(unsigned unit)
{
  return "d3dgl_texture" + std::to_string(unit);
}

std::string varyingName(const std::string& semanticName, unsigned semanticIndex)
{
  std::string name = "io_";
  for (char c : semanticName)
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name + "_" + std::to_string(semanticIndex);
}

GlslResult translateToGlsl(const std::vector<std::uint32_t>& words, ShaderStage stage)
{
  GlslResult result;
  try
  {
    translate(words, stage, result.code);
  }
  catch (const std::exception& error)
  {
    result.messages = std::string("SPIR-V to GLSL: ") + error.what() + "\n";
    return result;
  }
  if (stage == ShaderStage::pixel)
    routeFragCoord(result.code.glsl);
  else if (!flipClipSpace(result.code.glsl, forwardingDeclarations(), forwardingStatements()))
  {
    result.messages = "SPIR-V to GLSL: the vertex program has no main\n";
    return result;
  }
  result.succeeded = true;
  return result;
}

} // namespace d3dgl
