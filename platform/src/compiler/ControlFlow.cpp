/*
 * Cuts each function of a parsed module into basic blocks, links them through their branch
 * targets, finds the immediate dominators, and marks every block that a single outcome alone can
 * enter. The constructor does this once; the dominators and the marks both rest on finished edges,
 * so linking comes first. A query then looks up the block that holds an instruction and gathers
 * the marks along its chain of dominators. A module that is not valid, or a switch whose case
 * literals cannot be sized, leaves `blocks` empty, and queries then return no requirements.
 */
#include "compiler/ControlFlow.h"

#include <algorithm>
#include <unordered_map>

namespace d3dgl
{
namespace
{
// The outcome recorded for an unconditional branch, which implies nothing.
constexpr std::uint32_t always = 0xffffffffu;
} // namespace

ControlFlow::ControlFlow(const SpirvModule& module)
{
  if (!module.valid)
    return;
  const std::vector<std::uint32_t>& words = module.words;
  std::unordered_map<std::uint32_t, std::size_t> byLabel;
  std::vector<std::pair<std::size_t, std::size_t>> functions; // first block, end of its blocks
  std::size_t functionStart = 0;
  for (std::size_t offset = spirvHeaderWords; offset < words.size(); offset += lengthOf(&words[offset]))
  {
    const std::uint32_t* instruction = &words[offset];
    const std::uint32_t length = lengthOf(instruction);
    const auto at = static_cast<std::uint32_t>(offset);
    switch (opcodeOf(instruction))
    {
    // The blocks of all functions share one vector, so a function is a range of indices in it. A
    // function declared without a body gives an empty range, which is skipped before the dominator
    // search.
    case SpvOpFunction: functionStart = blocks.size(); break;
    case SpvOpFunctionEnd: functions.emplace_back(functionStart, blocks.size()); break;
    case SpvOpLabel:
      byLabel[instruction[1]] = blocks.size();
      blocks.emplace_back();
      blocks.back().start = at;
      break;
    case SpvOpBranch:
      blocks.back().terminator = at;
      blocks.back().exits = {{instruction[1], always}};
      break;
    case SpvOpBranchConditional:
      blocks.back().terminator = at;
      blocks.back().exits = {{instruction[2], 1}, {instruction[3], 0}};
      break;
    case SpvOpSwitch:
    {
      Block& block = blocks.back();
      block.terminator = at;
      block.exits = {{instruction[2], 0}};
      // Each case is its literal's words, then its label.
      const std::uint32_t step = module.caseLiteralWords(at) + 1;
      if (step == 1)
      {
        blocks.clear(); // cases that cannot be told apart: no requirements anywhere
        return;
      }
      // With a 32-bit selector `step` is 2: words 3 and 4 are the first case's literal and label
      // (outcome 1), words 5 and 6 the second's (outcome 2). The bound keeps an incomplete last
      // pair from being read.
      for (std::uint32_t i = 3, outcome = 1; i + step - 1 < length; i += step, ++outcome)
        block.exits.emplace_back(instruction[i + step - 1], outcome);
      break;
    }
    case SpvOpReturn:
    case SpvOpReturnValue:
    case SpvOpKill:
    case SpvOpUnreachable:
    case SpvOpTerminateInvocation: blocks.back().terminator = at; break;
    default: break;
    }
  }

  // Labels are resolved after the whole scan because branches may jump forward. Edges count once
  // per exit, so a branch with the same label on both sides gives that block two predecessors.
  for (Block& block : blocks)
    for (const auto& exit : block.exits)
    {
      const auto target = byLabel.find(exit.first);
      if (target == byLabel.end())
        continue;
      block.successors.push_back(target->second);
      ++blocks[target->second].predecessors;
    }
  for (const auto& function : functions)
    if (function.first < function.second)
      findDominators(function.first, function.second);

  // A target entered only from its branch, by one outcome, is entered only when that outcome is taken.
  for (Block& block : blocks)
    for (const auto& exit : block.exits)
    {
      const auto target = byLabel.find(exit.first);
      const auto sameTarget = [&](const std::pair<std::uint32_t, std::uint32_t>& other)
      { return other.first == exit.first; };
      // For an `if` without an else, the true block has one predecessor and gets {branch, 1}; the
      // merge block is entered from two places and gets nothing.
      if (exit.second == always || target == byLabel.end() || blocks[target->second].predecessors != 1 ||
          std::count_if(block.exits.begin(), block.exits.end(), sameTarget) != 1)
        continue;
      blocks[target->second].entered.push_back({block.terminator, exit.second});
    }
}

// Handles one function, the blocks [entry, end). The local tables are indexed by block number
// minus `entry`, while the block numbers stored in them count from the start of the module.
void ControlFlow::findDominators(std::size_t entry, std::size_t end)
{
  // Reverse postorder of the blocks reached from the entry.
  std::vector<std::size_t> order;
  std::vector<int> state(end - entry, 0); // 0 unseen, 1 on the stack, 2 done
  std::vector<std::pair<std::size_t, std::size_t>> stack{{entry, 0}};
  state[0] = 1;
  while (!stack.empty())
  {
    auto& [block, next] = stack.back();
    if (next < blocks[block].successors.size())
    {
      // The cursor moves on before the push, because growing the stack may move the pair that
      // `block` and `next` refer to; neither may be used after it.
      const std::size_t successor = blocks[block].successors[next++];
      if (successor >= entry && successor < end && state[successor - entry] == 0)
      {
        state[successor - entry] = 1;
        stack.emplace_back(successor, 0);
      }
      continue;
    }
    state[block - entry] = 2;
    order.push_back(block);
    stack.pop_back();
  }
  std::reverse(order.begin(), order.end());
  // Unreached blocks keep rank 0, like the entry, but never get into `intersect`: predecessors are
  // collected from `order` alone.
  std::vector<std::size_t> rank(end - entry, 0);
  for (std::size_t i = 0; i < order.size(); ++i)
    rank[order[i] - entry] = i;

  // The iterative algorithm of Cooper, Harvey and Kennedy over predecessors in reverse postorder.
  std::vector<std::vector<std::size_t>> predecessors(end - entry);
  for (std::size_t block : order)
    for (std::size_t successor : blocks[block].successors)
      if (successor >= entry && successor < end)
        predecessors[successor - entry].push_back(block);
  std::vector<long> dominator(end - entry, -1);
  // The entry stands as its own dominator while iterating, so that every climb ends there. The
  // final copy skips it, and its -1 in `blocks` ends the walk in requirementsOf.
  dominator[0] = static_cast<long>(entry);
  // Finds the nearest common dominator by moving whichever block ranks higher up to its dominator
  // until both meet. In a diamond with entry 0, sides 1 and 2 and merge 3, the sides 1 and 2 both
  // climb to 0, which dominates the merge.
  auto intersect = [&](std::size_t a, std::size_t b)
  {
    while (a != b)
    {
      while (rank[a - entry] > rank[b - entry])
        a = static_cast<std::size_t>(dominator[a - entry]);
      while (rank[b - entry] > rank[a - entry])
        b = static_cast<std::size_t>(dominator[b - entry]);
    }
    return a;
  };
  for (bool changed = true; changed;)
  {
    changed = false;
    for (std::size_t i = 1; i < order.size(); ++i)
    {
      const std::size_t block = order[i];
      long chosen = -1;
      // On the first pass the source of a loop's back edge has no dominator yet and is left out; a
      // later pass takes it in, which is why the passes repeat until nothing changes.
      for (std::size_t predecessor : predecessors[block - entry])
        if (dominator[predecessor - entry] >= 0)
          chosen = chosen < 0 ? static_cast<long>(predecessor)
                              : static_cast<long>(intersect(predecessor, static_cast<std::size_t>(chosen)));
      if (chosen != dominator[block - entry])
      {
        dominator[block - entry] = chosen;
        changed = true;
      }
    }
  }
  for (std::size_t i = 1; i < order.size(); ++i)
    blocks[order[i]].dominator = dominator[order[i] - entry];
}

std::vector<ControlFlow::Requirement> ControlFlow::requirementsOf(std::uint32_t instruction) const
{
  std::vector<Requirement> requirements;
  // Blocks lie in order of their offsets, so the last one starting at or before the instruction
  // holds it. The offset should lie inside a block; one before the first label gives no
  // requirements.
  const auto after = std::upper_bound(blocks.begin(), blocks.end(), instruction,
                                      [](std::uint32_t offset, const Block& block) { return offset < block.start; });
  if (after == blocks.begin())
    return requirements;
  // Requirements come innermost first. A block never reached from its entry has no dominator and
  // contributes only its own.
  for (long block = (after - 1) - blocks.begin(); block >= 0; block = blocks[block].dominator)
    requirements.insert(requirements.end(), blocks[block].entered.begin(), blocks[block].entered.end());
  return requirements;
}

} // namespace d3dgl
