#include "compiler/FoldableShader.h"

#include "ComObject.h"
#include "compiler/BranchFolding.h"

namespace d3dgl
{
namespace
{
std::mutex registryLock;
// Code without uniform branches is remembered too (as null), so that it is looked at once.
std::map<std::vector<std::uint32_t>, std::shared_ptr<FoldableShader>> registry;
} // namespace

std::shared_ptr<FoldableShader> FoldableShader::of(const ShaderCode& code)
{
  if (code.spirv.empty())
    return nullptr;
  std::lock_guard<std::mutex> guard(registryLock);
  const auto known = registry.find(code.spirv);
  if (known != registry.end())
    return known->second;

  std::shared_ptr<FoldableShader> made;
  std::vector<std::uint32_t> prepared = inlineForFolding(code.spirv);
  UniformBranches branches = UniformBranches::find(prepared);
  if (!branches.conditions().empty())
    made = std::make_shared<FoldableShader>(std::move(prepared), std::move(branches), code.stage);
  registry.emplace(code.spirv, made);
  return made;
}

void FoldableShader::forgetAll()
{
  std::lock_guard<std::mutex> guard(registryLock);
  registry.clear();
}

FoldableShader::FoldableShader(std::vector<std::uint32_t> preparedCode, UniformBranches branches,
                               ShaderStage shaderStage)
  : prepared(std::move(preparedCode)), uniformBranches(std::move(branches)), stage(shaderStage)
{
}

const GlslResult& FoldableShader::variant(const std::vector<std::uint32_t>& outcomes)
{
  std::lock_guard<std::mutex> guard(lock);
  const auto known = variants.find(outcomes);
  if (known != variants.end())
    return known->second;

  GlslResult result;
  // "ProgramVariant" faults stand for a variant the optimizer or translator cannot make.
  const std::vector<std::uint32_t> folded = shouldFail("ProgramVariant")
                                              ? std::vector<std::uint32_t>()
                                              : foldConditions(prepared, uniformBranches.conditions(), outcomes.data());
  if (folded.empty())
    result.messages = "the optimizer could not fold its branches";
  else
    result = translateToGlsl(folded, stage);
  return variants.emplace(outcomes, std::move(result)).first->second;
}

} // namespace d3dgl
