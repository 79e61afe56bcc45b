// Branch conditions of a shader module that depend only on the contents of its uniform blocks,
// and a small evaluator that works out from the bytes of the bound constant buffers which way
// each of them goes, as a driver does before it tailors a program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compiler/UniformExpressions.h"

namespace d3dgl
{

// The outcome of a condition whose instruction does not run, given the outcomes before it.
constexpr std::uint32_t notReached = 0xffffffffu;

// An outcome of an earlier condition that must have been taken for a condition to be reached.
struct Guard
{
  std::uint32_t condition; // index among the conditions
  std::uint32_t outcome;
};

enum class ConditionKind
{
  branch, // OpBranchConditional: outcome 1 takes the true label
  select, // OpSelect with a scalar condition: outcome 1 picks the first object
  choice, // OpSwitch: outcome 0 takes the default, outcome i + 1 the i-th case
};

struct UniformCondition
{
  ConditionKind kind = ConditionKind::branch;
  std::uint32_t instruction = 0;           // word offset of the branch, select or switch in the module
  std::uint32_t valueType = 0;             // id of the condition's type (bool, or the selector's integer type)
  std::uint32_t node = 0;                  // the evaluator's node for the condition
  std::vector<std::uint32_t> caseLiterals; // OpSwitch only, in the order of its cases
  std::vector<Guard> guards;
};

class UniformBranches
{
public:
  // The conditions of `module` whose values reach only uniform block loads through pure
  // operations. Conditions computed in called functions are found only once those are inlined.
  static UniformBranches find(const std::vector<std::uint32_t>& module);

  UniformBranches();
  ~UniformBranches();
  UniformBranches(UniformBranches&&) noexcept;
  UniformBranches& operator=(UniformBranches&&) noexcept;

  const std::vector<UniformCondition>& conditions() const { return found; }
  // Values `evaluate` needs room for.
  std::size_t scratchSize() const;

  // Writes one outcome per condition: notReached for a condition behind an outcome not taken, so
  // that it does not tell variants apart. `buffers[b]` holds the bytes bound to binding b. False
  // when a condition that is reached has no known value: such a draw is not tailored.
  bool evaluate(const ConstantBytes* buffers, std::size_t bufferCount, UniformValue* scratch,
                std::uint32_t* outcomes) const;

private:
  std::vector<UniformNode> nodes; // operands before the nodes that use them
  std::vector<UniformCondition> found;
};

} // namespace d3dgl
