// The blocks of a module's functions and the branch outcomes that reaching each of them implies:
// a block that can only be entered through one outcome of a branch or switch (its target, entered
// from nowhere else) requires that outcome, and so does every block it dominates.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/SpirvModule.h"

namespace d3dgl
{

class ControlFlow
{
public:
  // An outcome of the branch or switch at word offset `site`: for OpBranchConditional 1 is the
  // true label and 0 the false one; for OpSwitch 0 is the default and i + 1 the i-th case.
  struct Requirement
  {
    std::uint32_t site;
    std::uint32_t outcome;
  };

  explicit ControlFlow(const SpirvModule& module);

  // Every outcome that must have been taken for the instruction at word offset `instruction` to run.
  std::vector<Requirement> requirementsOf(std::uint32_t instruction) const;

private:
  struct Block
  {
    std::uint32_t start = 0;                                    // word offset of its OpLabel
    std::uint32_t terminator = 0;                               // word offset of its last instruction
    std::vector<std::pair<std::uint32_t, std::uint32_t>> exits; // target label, outcome
    std::vector<std::size_t> successors;
    std::size_t predecessors = 0;
    long dominator = -1;              // the immediate one; -1 for an entry or a block never reached
    std::vector<Requirement> entered; // what entering it implies, when it has a single way in
  };

  void findDominators(std::size_t entry, std::size_t end);

  std::vector<Block> blocks; // in module order
};

} // namespace d3dgl
