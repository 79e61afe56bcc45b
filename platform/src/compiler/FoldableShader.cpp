#include "compiler/FoldableShader.h"

#include "TestHooks.h"
#include "compiler/BranchFolding.h"

namespace d3dgl
{
namespace
{
// Every variant of a preset-style shader (one per preset and per cross-fade between two) with room
// to spare; a variant pushed out is folded again when it is next requested.
constexpr std::size_t keptGlslPerShader = 64;
// Code no shader object uses any more is remembered until this many codes are.
constexpr std::size_t rememberedCodes = 16;

struct Registered
{
  std::shared_ptr<FoldableShader> shader; // null for code without uniform branches, looked at once
  std::uint64_t lastLookup = 0;
};
std::mutex registryLock;
std::map<std::vector<std::uint32_t>, Registered> registry;
std::uint64_t lookups = 0;

// Forgets the least recently looked up codes that nothing else holds, down to rememberedCodes.
void forgetUnused()
{
  while (registry.size() > rememberedCodes)
  {
    auto oldest = registry.end();
    for (auto entry = registry.begin(); entry != registry.end(); ++entry)
    {
      const bool unused = !entry->second.shader || entry->second.shader.use_count() == 1;
      if (unused && (oldest == registry.end() || entry->second.lastLookup < oldest->second.lastLookup))
        oldest = entry;
    }
    if (oldest == registry.end())
      return;
    registry.erase(oldest);
  }
}
} // namespace

std::shared_ptr<FoldableShader> FoldableShader::of(const ShaderCode& code)
{
  if (code.spirv.empty())
    return nullptr;
  std::lock_guard<std::mutex> guard(registryLock);
  const auto known = registry.find(code.spirv);
  if (known != registry.end())
  {
    known->second.lastLookup = ++lookups;
    return known->second.shader;
  }

  std::shared_ptr<FoldableShader> made;
  std::vector<std::uint32_t> prepared = inlineForFolding(code.spirv);
  UniformBranches branches = UniformBranches::find(prepared);
  if (!branches.conditions().empty())
    made = std::make_shared<FoldableShader>(std::move(prepared), std::move(branches), code.stage);
  registry.emplace(code.spirv, Registered{made, ++lookups});
  forgetUnused();
  return made;
}

void FoldableShader::forgetAll()
{
  std::lock_guard<std::mutex> guard(registryLock);
  registry.clear();
}

std::size_t FoldableShader::remembered()
{
  std::lock_guard<std::mutex> guard(registryLock);
  return registry.size();
}

FoldableShader::FoldableShader(std::vector<std::uint32_t> preparedCode, UniformBranches branches,
                               ShaderStage shaderStage)
  : prepared(std::move(preparedCode)), uniformBranches(std::move(branches)), stage(shaderStage)
{
}

std::shared_ptr<const VariantCode> FoldableShader::variant(const std::vector<std::uint32_t>& outcomes)
{
  std::lock_guard<std::mutex> guard(lock);
  const auto known = variants.find(outcomes);
  if (known != variants.end())
  {
    known->second.lastRequest = ++requests;
    return known->second.code;
  }

  auto result = std::make_shared<VariantCode>();
  // "ProgramVariant" faults stand for a variant the optimizer or translator cannot make.
  const std::vector<std::uint32_t> folded = shouldFail("ProgramVariant")
                                              ? std::vector<std::uint32_t>()
                                              : foldConditions(prepared, uniformBranches.conditions(), outcomes.data());
  if (folded.empty())
    result->glsl.messages = "the optimizer could not fold its branches";
  else if (stage == ShaderStage::pixel)
  {
    HoistedModule hoisted = hoistUniformValues(folded);
    result->glsl = translateToGlsl(hoisted.words, stage);
    result->hoisted = std::move(hoisted.values);
  }
  else
    result->glsl = translateToGlsl(folded, stage);
  if (variants.size() >= keptGlslPerShader)
  {
    auto oldest = variants.begin();
    for (auto entry = variants.begin(); entry != variants.end(); ++entry)
      if (entry->second.lastRequest < oldest->second.lastRequest)
        oldest = entry;
    variants.erase(oldest);
  }
  variants.emplace(outcomes, KeptGlsl{result, ++requests});
  return result;
}

} // namespace d3dgl
