/*
 * Finds the branches, selects and switches whose condition can be computed from constant buffer
 * bytes, and later computes which way each one goes. The search turns each site's condition into
 * expression nodes, drops the nodes that no kept condition needs, and links each condition to
 * earlier ones it is reached behind. Evaluation then works without the module: it runs the nodes
 * once and settles the conditions in index order, which suffices because guards refer only to
 * lower indices.
 */
#include "compiler/UniformBranches.h"

#include <algorithm>
#include <unordered_map>

#include "compiler/ControlFlow.h"
#include "compiler/SpirvModule.h"

namespace d3dgl
{

UniformBranches::UniformBranches() = default;
UniformBranches::~UniformBranches() = default;
UniformBranches::UniformBranches(UniformBranches&&) noexcept = default;
UniformBranches& UniformBranches::operator=(UniformBranches&&) noexcept = default;

std::size_t UniformBranches::scratchSize() const
{
  return nodes.size();
}

UniformBranches UniformBranches::find(const std::vector<std::uint32_t>& words)
{
  UniformBranches result;
  const SpirvModule module(words);
  if (!module.valid)
    return result;

  // Exact precision refuses functions whose result on a GPU may differ slightly, as that could
  // turn a comparison the other way.
  std::vector<UniformNode> built;
  UniformExpressionBuilder builder(module, built, Precision::exact);
  for (std::uint32_t site : module.sites)
  {
    const std::uint32_t* instruction = &words[site];
    UniformCondition condition;
    std::uint32_t value = 0;
    switch (opcodeOf(instruction))
    {
    case SpvOpBranchConditional:
      condition.kind = ConditionKind::branch;
      value = instruction[1];
      break;
    case SpvOpSelect:
      condition.kind = ConditionKind::select;
      value = instruction[3];
      break;
    default:
      condition.kind = ConditionKind::choice;
      value = instruction[1];
      // Pairs of a 32-bit literal and a label follow the default label.
      if (module.caseLiteralWords(site) != 1)
        continue;
      for (std::uint32_t i = 3; i < lengthOf(instruction); i += 2)
        condition.caseLiterals.push_back(instruction[i]);
      break;
    }
    const long node = builder.build(value);
    // A condition that reads no uniform goes the same way whatever is bound. The indexing below
    // relies on a failed build's -1 not getting past this test.
    if (!builder.readsUniforms(node))
      continue;
    const UniformNode& computed = built[node];
    const bool isBool = computed.scalar == UniformScalar::boolean;
    // Branches and selects need a scalar boolean, switches a scalar that is not one; a select with
    // a vector condition is left out.
    if (computed.components != 1 || isBool != (condition.kind != ConditionKind::choice))
      continue;
    const std::uint32_t* definition = module.definition(value);
    condition.valueType = definition[1];
    condition.instruction = site;
    condition.node = static_cast<std::uint32_t>(node);
    result.found.push_back(std::move(condition));
  }

  // Keeps only the nodes some condition needs, so that a failed partial expression costs nothing.
  std::vector<std::uint32_t> roots;
  for (const UniformCondition& condition : result.found)
    roots.push_back(condition.node);
  // This also rewrites roots in place to the new numbering, in the order of result.found.
  result.nodes = keepNeededNodes(built, roots);
  for (std::size_t c = 0; c < roots.size(); ++c)
    result.found[c].node = roots[c];

  // The outcomes of earlier conditions that each condition is reached behind.
  const ControlFlow flow(module);
  std::unordered_map<std::uint32_t, std::uint32_t> conditionAt;
  for (std::uint32_t c = 0; c < result.found.size(); ++c)
  {
    UniformCondition& condition = result.found[c];
    for (const ControlFlow::Requirement& requirement : flow.requirementsOf(condition.instruction))
    {
      // A requirement on a site that yielded no condition is dropped, so the condition then counts
      // as reached whichever way that site goes.
      const auto earlier = conditionAt.find(requirement.site);
      if (earlier != conditionAt.end())
        condition.guards.push_back({earlier->second, requirement.outcome});
    }
    conditionAt[condition.instruction] = c;
  }
  return result;
}

bool UniformBranches::evaluate(const ConstantBytes* buffers, std::size_t bufferCount, UniformValue* scratch,
                               std::uint32_t* outcomes) const
{
  evaluateUniformNodes(nodes, buffers, bufferCount, scratch);
  for (std::size_t c = 0; c < found.size(); ++c)
  {
    const UniformCondition& condition = found[c];
    // A guard on a condition that was itself not reached fails as well, because notReached matches
    // neither a branch outcome nor a case number.
    const bool reached = std::all_of(condition.guards.begin(), condition.guards.end(),
                                     [&](const Guard& guard) { return outcomes[guard.condition] == guard.outcome; });
    const UniformValue& value = scratch[condition.node];
    if (!reached)
      outcomes[c] = notReached;
    else if (!value.known)
      return false;
    else if (condition.kind != ConditionKind::choice)
      outcomes[c] = value.bits[0];
    else
    {
      // With literals 4, 7 and 9, a selector of 7 gives outcome 2 and a selector of 5 gives 0.
      const auto match = std::find(condition.caseLiterals.begin(), condition.caseLiterals.end(), value.bits[0]);
      outcomes[c] = match == condition.caseLiterals.end()
                      ? 0
                      : static_cast<std::uint32_t>(match - condition.caseLiterals.begin() + 1);
    }
  }
  return true;
}

} // namespace d3dgl
