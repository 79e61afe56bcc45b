// The facts of a SPIR-V module that tailoring it needs: where each id is defined, the layout of
// its uniform blocks, and the places that branch or select. The words must outlive it.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <spirv_cross/spirv.h>

namespace d3dgl
{

constexpr std::uint32_t spirvHeaderWords = 5;

inline SpvOp opcodeOf(const std::uint32_t* instruction)
{
  return static_cast<SpvOp>(instruction[0] & 0xffffu);
}

inline std::uint32_t lengthOf(const std::uint32_t* instruction)
{
  return instruction[0] >> 16;
}

struct SpirvModule
{
  explicit SpirvModule(const std::vector<std::uint32_t>& words);

  const std::uint32_t* definition(std::uint32_t id) const
  {
    const auto found = definitions.find(id);
    return found == definitions.end() ? nullptr : &words[found->second];
  }
  // The value of a 32-bit integer scalar constant.
  bool integerConstant(std::uint32_t id, std::uint32_t& value) const;
  // Words per case literal of the OpSwitch at `offset` (its selector's width); 0 when unknown.
  std::uint32_t caseLiteralWords(std::uint32_t offset) const;

  const std::vector<std::uint32_t>& words;
  bool valid = false; // a whole module, every instruction inside it
  std::uint32_t glslStd450 = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> definitions; // id to word offset
  std::unordered_map<std::uint32_t, std::uint32_t> bindings;    // variable to binding
  std::unordered_set<std::uint32_t> blocks;                     // struct types decorated Block
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> memberOffsets;
  std::unordered_map<std::uint32_t, std::uint32_t> arrayStrides;
  std::vector<std::uint32_t> sites; // offsets of OpBranchConditional, OpSwitch and OpSelect
};

} // namespace d3dgl
