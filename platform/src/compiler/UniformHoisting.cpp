// The header's opcode table tells which instructions define an id; it is left out unless asked for.
#define SPV_ENABLE_UTILITY_CODE
#include "compiler/UniformHoisting.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "compiler/BranchFolding.h"
#include "compiler/SpirvModule.h"

namespace d3dgl
{
namespace
{
// The work an expression must hold to be hoisted: a transcendental function of the constants, or
// as many operations. Cheaper ones did not pay on llvmpipe: hoisting the products of constants
// that colour a scene's 24 contours had llvmpipe run 30% more instructions for it, not fewer.
constexpr std::uint32_t worthHoisting = 8;
// Well within the 224 vectors of uniforms OpenGL ES 3.0 guarantees a pixel program; the rest stay
// computed per pixel.
constexpr std::size_t maxHoisted = 64;

bool typedResult(const std::uint32_t* instruction, std::uint32_t& type, std::uint32_t& id)
{
  bool hasResult = false;
  bool hasType = false;
  SpvHasResultAndType(opcodeOf(instruction), &hasResult, &hasType);
  if (!hasResult || !hasType || lengthOf(instruction) < 3)
    return false;
  type = instruction[1];
  id = instruction[2];
  return true;
}

// Instructions that must stay where they are as they are.
bool fixedInPlace(SpvOp op)
{
  return op == SpvOpFunction || op == SpvOpFunctionParameter || op == SpvOpVariable || op == SpvOpPhi;
}

// Instructions a module holds ahead of its names.
bool aheadOfNames(SpvOp op)
{
  switch (op)
  {
  case SpvOpCapability:
  case SpvOpExtension:
  case SpvOpExtInstImport:
  case SpvOpMemoryModel:
  case SpvOpEntryPoint:
  case SpvOpExecutionMode:
  case SpvOpExecutionModeId:
  case SpvOpString:
  case SpvOpSourceExtension:
  case SpvOpSource:
  case SpvOpSourceContinued: return true;
  default: return false;
  }
}

void append(std::vector<std::uint32_t>& words, SpvOp op, std::initializer_list<std::uint32_t> operands)
{
  words.push_back(static_cast<std::uint32_t>((operands.size() + 1) << 16) | static_cast<std::uint32_t>(op));
  words.insert(words.end(), operands);
}

void appendName(std::vector<std::uint32_t>& words, std::uint32_t id, const char* name)
{
  const std::size_t start = words.size();
  words.push_back(0);
  words.push_back(id);
  const std::size_t length = std::strlen(name);
  // Nul-terminated, padded to whole words.
  for (std::size_t i = 0; i <= length; i += 4)
  {
    std::uint32_t word = 0;
    for (std::size_t b = 0; b < 4 && i + b < length; ++b)
      word |= static_cast<std::uint32_t>(static_cast<unsigned char>(name[i + b])) << (8 * b);
    words.push_back(word);
  }
  words[start] = static_cast<std::uint32_t>((words.size() - start) << 16) | SpvOpName;
}

// The id of a type the module declares ahead of `end`, 0 when it has none.
template <class Matches>
std::uint32_t findType(const std::vector<std::uint32_t>& words, std::size_t end, Matches matches)
{
  for (std::size_t offset = spirvHeaderWords; offset < end; offset += lengthOf(&words[offset]))
    if (matches(&words[offset]))
      return words[offset + 1];
  return 0;
}
} // namespace

bool HoistedValues::evaluate(const ConstantBytes* buffers, std::size_t bufferCount, std::vector<UniformValue>& scratch,
                             float* values) const
{
  if (scratch.size() < nodes.size())
    scratch.resize(nodes.size());
  evaluateUniformNodes(nodes, buffers, bufferCount, scratch.data());
  for (std::size_t k = 0; k < roots.size(); ++k)
  {
    const UniformValue& value = scratch[roots[k]];
    if (!value.known)
      return false;
    const std::uint32_t components = nodes[roots[k]].components;
    for (std::uint32_t c = 0; c < 4; ++c)
    {
      const std::uint32_t bits = c < components ? value.bits[c] : 0;
      std::memcpy(&values[4 * k + c], &bits, sizeof bits);
    }
  }
  return true;
}

HoistedModule hoistUniformValues(const std::vector<std::uint32_t>& words)
{
  HoistedModule result{words, {}};
  const SpirvModule module(words);
  if (!module.valid)
    return result;

  // The values worth hoisting, and the instructions of the functions.
  std::vector<UniformNode> built;
  UniformExpressionBuilder builder(module, built, Precision::close);
  std::unordered_map<std::uint32_t, long> hoistable;
  std::vector<std::size_t> inFunctions;
  std::size_t namesAt = 0;
  std::size_t firstFunction = 0;
  for (std::size_t offset = spirvHeaderWords; offset < words.size(); offset += lengthOf(&words[offset]))
  {
    const std::uint32_t* instruction = &words[offset];
    const SpvOp op = opcodeOf(instruction);
    if (!namesAt && !aheadOfNames(op))
      namesAt = offset;
    if (op == SpvOpFunction && !firstFunction)
      firstFunction = offset;
    if (!firstFunction)
      continue;
    inFunctions.push_back(offset);
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    if (fixedInPlace(op) || !typedResult(instruction, type, id))
      continue;
    const long node = builder.build(id);
    if (builder.readsUniforms(node) && built[static_cast<std::size_t>(node)].scalar == UniformScalar::real &&
        builder.work(node) >= worthHoisting)
      hoistable[id] = node;
  }

  // Those read by an instruction that stays: the rest are computed within them. A literal word that
  // happens to equal an id makes that value one of them too, which costs only its element.
  std::unordered_set<std::uint32_t> read;
  for (std::size_t offset : inFunctions)
  {
    const std::uint32_t* instruction = &words[offset];
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    const bool defines = typedResult(instruction, type, id);
    if (defines && hoistable.count(id))
      continue;
    for (std::uint32_t w = defines ? 3 : 1; w < lengthOf(instruction); ++w)
      if (hoistable.count(instruction[w]))
        read.insert(instruction[w]);
  }
  if (read.empty())
    return result;
  std::vector<std::uint32_t> rootIds(read.begin(), read.end());
  std::sort(rootIds.begin(), rootIds.end(),
            [&](std::uint32_t a, std::uint32_t b) { return module.definitions.at(a) < module.definitions.at(b); });
  if (rootIds.size() > maxHoisted)
    rootIds.resize(maxHoisted);

  // The array: a uniform of vec4s, with what reading its elements takes.
  const std::uint32_t* firstType = module.definition(words[module.definitions.at(rootIds[0]) + 1]);
  const std::uint32_t floatType = opcodeOf(firstType) == SpvOpTypeVector ? firstType[2] : firstType[1];
  std::uint32_t bound = words[3];
  std::vector<std::uint32_t> declared;
  std::uint32_t intType = findType(words, firstFunction,
                                   [](const std::uint32_t* instruction)
                                   { return opcodeOf(instruction) == SpvOpTypeInt && instruction[2] == 32; });
  if (!intType)
    append(declared, SpvOpTypeInt, {intType = bound++, 32, 0});
  std::uint32_t vec4Type =
    findType(words, firstFunction,
             [&](const std::uint32_t* instruction) {
               return opcodeOf(instruction) == SpvOpTypeVector && instruction[2] == floatType && instruction[3] == 4;
             });
  if (!vec4Type)
    append(declared, SpvOpTypeVector, {vec4Type = bound++, floatType, 4});
  const std::uint32_t count = bound++;
  append(declared, SpvOpConstant, {intType, count, static_cast<std::uint32_t>(rootIds.size())});
  std::vector<std::uint32_t> indices;
  for (std::uint32_t k = 0; k < rootIds.size(); ++k)
  {
    indices.push_back(bound++);
    append(declared, SpvOpConstant, {intType, indices.back(), k});
  }
  const std::uint32_t arrayType = bound++;
  const std::uint32_t arrayPointer = bound++;
  const std::uint32_t elementPointer = bound++;
  const std::uint32_t array = bound++;
  append(declared, SpvOpTypeArray, {arrayType, vec4Type, count});
  append(declared, SpvOpTypePointer, {arrayPointer, SpvStorageClassUniformConstant, arrayType});
  append(declared, SpvOpTypePointer, {elementPointer, SpvStorageClassUniformConstant, vec4Type});
  append(declared, SpvOpVariable, {arrayPointer, array, SpvStorageClassUniformConstant});

  std::unordered_map<std::uint32_t, std::uint32_t> element;
  std::vector<std::uint32_t> rootNodes;
  for (std::uint32_t k = 0; k < rootIds.size(); ++k)
  {
    element[rootIds[k]] = k;
    rootNodes.push_back(static_cast<std::uint32_t>(hoistable.at(rootIds[k])));
  }

  // Each hoisted value's instruction becomes the read of its element, where it stood.
  std::vector<std::uint32_t> rewritten(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(namesAt));
  appendName(rewritten, array, hoistedValuesName);
  rewritten.insert(rewritten.end(), words.begin() + static_cast<std::ptrdiff_t>(namesAt),
                   words.begin() + static_cast<std::ptrdiff_t>(firstFunction));
  rewritten.insert(rewritten.end(), declared.begin(), declared.end());
  for (std::size_t offset : inFunctions)
  {
    const std::uint32_t* instruction = &words[offset];
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    const auto found = typedResult(instruction, type, id) ? element.find(id) : element.end();
    if (found == element.end())
    {
      rewritten.insert(rewritten.end(), instruction, instruction + lengthOf(instruction));
      continue;
    }
    const std::uint32_t pointer = bound++;
    const std::uint32_t loaded = bound++;
    append(rewritten, SpvOpAccessChain, {elementPointer, pointer, array, indices[found->second]});
    append(rewritten, SpvOpLoad, {vec4Type, loaded, pointer});
    switch (built[static_cast<std::size_t>(hoistable.at(id))].components)
    {
    case 1: append(rewritten, SpvOpCompositeExtract, {type, id, loaded, 0}); break;
    case 2: append(rewritten, SpvOpVectorShuffle, {type, id, loaded, loaded, 0, 1}); break;
    case 3: append(rewritten, SpvOpVectorShuffle, {type, id, loaded, loaded, 0, 1, 2}); break;
    default: append(rewritten, SpvOpCopyObject, {type, id, loaded}); break;
    }
  }
  rewritten[3] = bound;

  // The code that computed them is dead now.
  std::vector<std::uint32_t> cleaned = removeDeadCode(rewritten);
  if (cleaned.empty())
    return result;
  result.words = std::move(cleaned);
  result.values.nodes = keepNeededNodes(built, rootNodes);
  result.values.roots = std::move(rootNodes);
  return result;
}

} // namespace d3dgl
