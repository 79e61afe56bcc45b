#include "compiler/SpirvToGlsl.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include <spirv_cross/spirv_cross_c.h>

#include "compiler/TargetOrientation.h"

namespace d3dgl
{
namespace
{
// The GLSL that OpenGL ES 3.0 takes, and desktop OpenGL 4.5 with it (its ES 3 compatibility).
constexpr unsigned glslVersion = 300;

struct ContextDeleter
{
  void operator()(spvc_context context) const { spvc_context_destroy(context); }
};
using ContextHandle = std::unique_ptr<spvc_context_s, ContextDeleter>;

const spvc_reflected_resource* resourceList(spvc_resources resources, spvc_resource_type type, std::size_t& count)
{
  const spvc_reflected_resource* list = nullptr;
  count = 0;
  if (spvc_resources_get_resource_list_for_type(resources, type, &list, &count) != SPVC_SUCCESS)
    count = 0;
  return list;
}

std::string semanticOf(spvc_compiler compiler, SpvId id)
{
  const char* semantic = spvc_compiler_get_decoration_string(compiler, id, SpvDecorationHlslSemanticGOOGLE);
  return semantic ? semantic : "";
}

// Names the stage's non-built-in varyings by semantic and drops their locations, so that GL
// matches them by name across the two programs.
void nameVaryings(spvc_compiler compiler, const spvc_reflected_resource* list, std::size_t count)
{
  for (std::size_t i = 0; i < count; ++i)
  {
    std::string name;
    unsigned index = 0;
    splitSemantic(semanticOf(compiler, list[i].id), name, index);
    if (name.empty())
      continue;
    spvc_compiler_set_name(compiler, list[i].id, varyingName(name, index).c_str());
    spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
  }
}

// Names each constant buffer's block after the slot it is bound from.
void nameConstantBlocks(spvc_compiler compiler, const spvc_reflected_resource* list, std::size_t count)
{
  for (std::size_t i = 0; i < count; ++i)
  {
    const unsigned slot = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
    spvc_compiler_set_name(compiler, list[i].base_type_id, constantBlockName(slot).c_str());
  }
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
  spvc_context rawContext = nullptr;
  if (spvc_context_create(&rawContext) != SPVC_SUCCESS)
  {
    result.messages = "SPIR-V translator unavailable\n";
    return result;
  }
  ContextHandle context(rawContext);
  auto fail = [&]()
  {
    const char* error = spvc_context_get_last_error_string(context.get());
    result.messages = std::string("SPIR-V to GLSL: ") + (error ? error : "failed") + "\n";
    return result;
  };

  spvc_parsed_ir ir = nullptr;
  spvc_compiler compiler = nullptr;
  spvc_compiler_options options = nullptr;
  if (spvc_context_parse_spirv(context.get(), words.data(), words.size(), &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(context.get(), SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
        SPVC_SUCCESS ||
      spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS)
    return fail();
  spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, glslVersion);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_TRUE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
  // Direct3D computes in full 32-bit precision throughout.
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES_DEFAULT_FLOAT_PRECISION_HIGHP, SPVC_TRUE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES_DEFAULT_INT_PRECISION_HIGHP, SPVC_TRUE);
  // Direct3D clips depth to 0..w, GL without clip control to -w..w: z is mapped from one to the other.
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FIXUP_DEPTH_CONVENTION,
                                 stage == ShaderStage::vertex ? SPVC_TRUE : SPVC_FALSE);
  if (spvc_compiler_install_compiler_options(compiler, options) != SPVC_SUCCESS)
    return fail();

  // GL has no separate samplers: each texture/sampler pair becomes one combined sampler on its
  // own texture unit, and the draw binds the pair's view and sampler to that unit.
  // Textures read without a sampler (Load) still need one in GLSL: a placeholder is paired with them.
  SpvId placeholderSampler = 0;
  if (spvc_compiler_build_dummy_sampler_for_combined_images(compiler, &placeholderSampler) != SPVC_SUCCESS ||
      spvc_compiler_build_combined_image_samplers(compiler) != SPVC_SUCCESS)
    return fail();
  const spvc_combined_image_sampler* combined = nullptr;
  std::size_t combinedCount = 0;
  spvc_compiler_get_combined_image_samplers(compiler, &combined, &combinedCount);
  for (std::size_t i = 0; i < combinedCount; ++i)
  {
    ShaderTexture texture;
    texture.unit = static_cast<unsigned>(i);
    texture.textureSlot = spvc_compiler_get_decoration(compiler, combined[i].image_id, SpvDecorationBinding);
    texture.samplerSlot = spvc_compiler_get_decoration(compiler, combined[i].sampler_id, SpvDecorationBinding);
    spvc_compiler_set_name(compiler, combined[i].combined_id, combinedSamplerName(texture.unit).c_str());
    result.code.textures.push_back(texture);
  }

  spvc_resources resources = nullptr;
  if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
    return fail();
  std::size_t inputCount = 0;
  const spvc_reflected_resource* inputs = resourceList(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, inputCount);
  std::size_t outputCount = 0;
  const spvc_reflected_resource* outputs = resourceList(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, outputCount);
  std::size_t blockCount = 0;
  const spvc_reflected_resource* blocks = resourceList(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, blockCount);
  nameConstantBlocks(compiler, blocks, blockCount);

  if (stage == ShaderStage::vertex)
  {
    for (std::size_t i = 0; i < inputCount; ++i)
    {
      ShaderInput input;
      splitSemantic(semanticOf(compiler, inputs[i].id), input.semanticName, input.semanticIndex);
      input.location = spvc_compiler_get_decoration(compiler, inputs[i].id, SpvDecorationLocation);
      result.code.inputs.push_back(input);
    }
    nameVaryings(compiler, outputs, outputCount);
  }
  else
  {
    nameVaryings(compiler, inputs, inputCount);
  }

  const char* glsl = nullptr;
  if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS || !glsl)
    return fail();
  result.code.stage = stage;
  result.code.glsl = glsl;
  if (stage == ShaderStage::pixel)
    routeFragCoord(result.code.glsl);
  else if (!flipClipSpace(result.code.glsl))
  {
    result.messages = "SPIR-V to GLSL: the vertex program has no main\n";
    return result;
  }
  result.succeeded = true;
  return result;
}

} // namespace d3dgl
