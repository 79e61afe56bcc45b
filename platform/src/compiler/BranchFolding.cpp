#include "compiler/BranchFolding.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <spirv-tools/optimizer.hpp>

#include "compiler/SpirvModule.h"

namespace d3dgl
{
namespace
{
constexpr std::size_t boundWord = 3;

// Runs the passes registered on `optimizer`; empty when one fails.
std::vector<std::uint32_t> run(spvtools::Optimizer& optimizer, const std::vector<std::uint32_t>& module)
{
  optimizer.SetMessageConsumer([](spv_message_level_t, const char*, const spv_position_t&, const char*) {});
  // No validation: the compiler's SPIR-V of HLSL is valid only once legalized, which inlining
  // and the passes after it do.
  spvtools::OptimizerOptions options;
  options.set_run_validator(false);
  std::vector<std::uint32_t> result;
  if (!optimizer.Run(module.data(), module.size(), &result, options))
    result.clear();
  return result;
}

// Constants a folded module needs: the ones it declares already, and new ones to declare.
class Constants
{
public:
  explicit Constants(const std::vector<std::uint32_t>& module) : bound(module[boundWord])
  {
    for (std::size_t offset = spirvHeaderWords; offset < module.size();)
    {
      const std::uint32_t* instruction = &module[offset];
      const std::uint32_t length = lengthOf(instruction);
      const SpvOp op = opcodeOf(instruction);
      if (length == 0)
        break;
      if (op == SpvOpFunction && !firstFunction)
        firstFunction = offset;
      if ((op == SpvOpConstantTrue || op == SpvOpConstantFalse) && length == 3)
        known[{op, instruction[1], 0}] = instruction[2];
      else if (op == SpvOpConstant && length == 4)
        known[{op, instruction[1], instruction[3]}] = instruction[2];
      offset += length;
    }
  }

  std::uint32_t boolean(std::uint32_t type, bool value)
  {
    return get(value ? SpvOpConstantTrue : SpvOpConstantFalse, type, 0);
  }
  std::uint32_t integer(std::uint32_t type, std::uint32_t value) { return get(SpvOpConstant, type, value); }

  // Declares the new constants ahead of the first function; false for a module without one.
  bool declareIn(std::vector<std::uint32_t>& module) const
  {
    if (!firstFunction)
      return false;
    module[boundWord] = bound;
    module.insert(module.begin() + static_cast<std::ptrdiff_t>(firstFunction), added.begin(), added.end());
    return true;
  }

private:
  std::uint32_t get(SpvOp op, std::uint32_t type, std::uint32_t value)
  {
    const auto found = known.find({op, type, value});
    if (found != known.end())
      return found->second;
    const std::uint32_t id = bound++;
    const std::uint32_t length = op == SpvOpConstant ? 4 : 3;
    added.insert(added.end(), {(length << 16) | static_cast<std::uint32_t>(op), type, id});
    if (op == SpvOpConstant)
      added.push_back(value);
    known[{op, type, value}] = id;
    return id;
  }

  std::uint32_t bound;
  std::size_t firstFunction = 0;
  std::map<std::tuple<SpvOp, std::uint32_t, std::uint32_t>, std::uint32_t> known;
  std::vector<std::uint32_t> added;
};

// A selector value that takes the switch's outcome: the case's literal, or one no case has.
std::uint32_t selectorFor(const UniformCondition& condition, std::uint32_t outcome)
{
  if (outcome > 0 && outcome <= condition.caseLiterals.size())
    return condition.caseLiterals[outcome - 1];
  std::uint32_t value = 0;
  while (std::find(condition.caseLiterals.begin(), condition.caseLiterals.end(), value) != condition.caseLiterals.end())
    ++value;
  return value;
}
} // namespace

std::vector<std::uint32_t> inlineForFolding(const std::vector<std::uint32_t>& module)
{
  if (module.size() <= spirvHeaderWords)
    return {};
  spvtools::Optimizer optimizer(SPV_ENV_UNIVERSAL_1_0);
  optimizer.RegisterPass(spvtools::CreateWrapOpKillPass())
    .RegisterPass(spvtools::CreateMergeReturnPass())
    .RegisterPass(spvtools::CreateInlineExhaustivePass())
    .RegisterPass(spvtools::CreateEliminateDeadFunctionsPass())
    .RegisterPass(spvtools::CreatePrivateToLocalPass())
    .RegisterPass(spvtools::CreateScalarReplacementPass())
    .RegisterPass(spvtools::CreateLocalAccessChainConvertPass())
    .RegisterPass(spvtools::CreateLocalSingleBlockLoadStoreElimPass())
    .RegisterPass(spvtools::CreateLocalSingleStoreElimPass())
    .RegisterPass(spvtools::CreateSSARewritePass())
    .RegisterPass(spvtools::CreateAggressiveDCEPass());
  return run(optimizer, module);
}

std::vector<std::uint32_t> foldConditions(const std::vector<std::uint32_t>& prepared,
                                          const std::vector<UniformCondition>& conditions,
                                          const std::uint32_t* outcomes)
{
  if (prepared.size() <= spirvHeaderWords)
    return {};
  std::vector<std::uint32_t> module = prepared;
  Constants constants(module);
  for (std::size_t i = 0; i < conditions.size(); ++i)
  {
    const UniformCondition& condition = conditions[i];
    // Left as it is: its guard's branch is folded, and the code it sits in goes with it.
    if (outcomes[i] == notReached)
      continue;
    // The condition operand: after the opcode word, or after the result type and id of OpSelect.
    const std::size_t operand = condition.instruction + (condition.kind == ConditionKind::select ? 3 : 1);
    if (operand >= module.size())
      return {};
    module[operand] = condition.kind == ConditionKind::choice
                        ? constants.integer(condition.valueType, selectorFor(condition, outcomes[i]))
                        : constants.boolean(condition.valueType, outcomes[i] != 0);
  }
  if (!constants.declareIn(module))
    return {};
  spvtools::Optimizer optimizer(SPV_ENV_UNIVERSAL_1_0);
  optimizer.RegisterPass(spvtools::CreateDeadBranchElimPass())
    .RegisterPass(spvtools::CreateCCPPass())
    .RegisterPass(spvtools::CreateSimplificationPass())
    .RegisterPass(spvtools::CreateDeadBranchElimPass())
    .RegisterPass(spvtools::CreateBlockMergePass())
    .RegisterPass(spvtools::CreateAggressiveDCEPass())
    // Loops marked [unroll] are unrolled, as the Direct3D compiler does (the driver's compiler
    // leaves long ones rolled and then works out every per-iteration constant per pixel); only
    // the code the outcomes kept, which is why it comes after the folding.
    .RegisterPass(spvtools::CreateLoopUnrollPass(true))
    .RegisterPass(spvtools::CreateCCPPass())
    .RegisterPass(spvtools::CreateSimplificationPass())
    .RegisterPass(spvtools::CreateAggressiveDCEPass());
  return run(optimizer, module);
}

std::vector<std::uint32_t> removeDeadCode(const std::vector<std::uint32_t>& module)
{
  spvtools::Optimizer optimizer(SPV_ENV_UNIVERSAL_1_0);
  optimizer.RegisterPass(spvtools::CreateAggressiveDCEPass());
  return run(optimizer, module);
}

} // namespace d3dgl
