// The header's opcode table tells which instructions define an id; it is left out unless asked for.
#define SPV_ENABLE_UTILITY_CODE
#include "compiler/SpirvModule.h"

#include <string>

namespace d3dgl
{
namespace
{
// Characters are packed four to a word, lowest byte first, up to a zero byte: 0x4c534c47 reads as
// "GLSL". Shifting makes this independent of the machine's byte order.
std::string literalString(const std::uint32_t* words, std::uint32_t count)
{
  std::string text;
  for (std::uint32_t i = 0; i < count; ++i)
    for (int byte = 0; byte < 4; ++byte)
    {
      const char c = static_cast<char>((words[i] >> (8 * byte)) & 0xffu);
      if (c == '\0')
        return text;
      text += c;
    }
  return text;
}
} // namespace

// Indexes the module in a single pass. `valid` is set only after the last instruction, so a
// malformed module may leave tables partly filled and must be recognised by that flag.
SpirvModule::SpirvModule(const std::vector<std::uint32_t>& moduleWords) : words(moduleWords)
{
  if (words.size() < spirvHeaderWords || words[0] != SpvMagicNumber)
    return;
  for (std::size_t offset = spirvHeaderWords; offset < words.size();)
  {
    const std::uint32_t* instruction = &words[offset];
    const std::uint32_t length = lengthOf(instruction);
    // A length of zero would never advance the loop, and one past the end would read outside the
    // words.
    if (length == 0 || length > words.size() - offset)
      return;
    const SpvOp op = opcodeOf(instruction);
    bool hasResult = false;
    bool hasType = false;
    SpvHasResultAndType(op, &hasResult, &hasType);
    // The result id follows the result type when there is one: it is word 2 of an OpLoad but word
    // 1 of an OpLabel.
    const std::uint32_t resultWord = hasType ? 2 : 1;
    if (hasResult && length > resultWord)
      definitions[instruction[resultWord]] = static_cast<std::uint32_t>(offset);

    switch (op)
    {
    case SpvOpExtInstImport:
      if (literalString(instruction + 2, length - 2) == "GLSL.std.450")
        glslStd450 = instruction[1];
      break;
    case SpvOpDecorate:
      if (length >= 3 && instruction[2] == SpvDecorationBlock)
        blocks.insert(instruction[1]);
      else if (length >= 4 && instruction[2] == SpvDecorationBinding)
        bindings[instruction[1]] = instruction[3];
      else if (length >= 4 && instruction[2] == SpvDecorationArrayStride)
        arrayStrides[instruction[1]] = instruction[3];
      break;
    case SpvOpMemberDecorate:
      if (length >= 5 && instruction[3] == SpvDecorationOffset)
        memberOffsets[{instruction[1], instruction[2]}] = instruction[4];
      break;
    case SpvOpBranchConditional:
    case SpvOpSwitch:
      if (length >= 3)
        sites.push_back(static_cast<std::uint32_t>(offset));
      break;
    case SpvOpSelect:
      // Six words are the opcode, type, result, condition and two values, so users of a recorded
      // site can read all of them.
      if (length == 6)
        sites.push_back(static_cast<std::uint32_t>(offset));
      break;
    default: break;
    }
    offset += length;
  }
  valid = true;
}

// Accepts plain 32-bit integer constants only and leaves `value` alone otherwise. Specialization
// constants have another opcode and are refused. The bits come back unsigned, so -1 reads as
// 0xffffffff.
bool SpirvModule::integerConstant(std::uint32_t id, std::uint32_t& value) const
{
  const std::uint32_t* constant = definition(id);
  if (!constant || opcodeOf(constant) != SpvOpConstant || lengthOf(constant) != 4)
    return false;
  const std::uint32_t* type = definition(constant[1]);
  if (!type || opcodeOf(type) != SpvOpTypeInt || type[2] != 32)
    return false;
  value = constant[3];
  return true;
}

// `offset` must be that of an OpSwitch. Its selector's type sets the literal size; 0 means that
// the type could not be determined, and ControlFlow then gives up on the module.
std::uint32_t SpirvModule::caseLiteralWords(std::uint32_t offset) const
{
  const std::uint32_t* selector = definition(words[offset + 1]);
  const std::uint32_t* type = selector ? definition(selector[1]) : nullptr;
  if (!type || opcodeOf(type) != SpvOpTypeInt || lengthOf(type) != 4)
    return 0;
  // Rounds up to whole words: 16 and 32 bits take one, 64 bits take two.
  return (type[2] + 31) / 32;
}

} // namespace d3dgl
