// The header's opcode table tells which instructions define an id; it is left out unless asked for.
#define SPV_ENABLE_UTILITY_CODE
#include "compiler/UniformHoisting.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "compiler/BranchFolding.h"
#include "compiler/SpirvModule.h"

namespace d3dgl
{
namespace
{
// The work a value computed from the constants must hold to be hoisted ahead of plain reads: a
// transcendental function, or as many operations.
constexpr std::uint32_t worthHoisting = 8;

bool expensive(const UniformExpressionBuilder& builder, long node)
{
  return builder.work(node) >= worthHoisting;
}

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

// Instructions a module holds between its names and its declarations.
bool nameOrDecoration(SpvOp op)
{
  switch (op)
  {
  case SpvOpName:
  case SpvOpMemberName:
  case SpvOpModuleProcessed:
  case SpvOpDecorate:
  case SpvOpMemberDecorate:
  case SpvOpDecorationGroup:
  case SpvOpGroupDecorate:
  case SpvOpGroupMemberDecorate:
  case SpvOpDecorateId:
  case SpvOpDecorateString:
  case SpvOpMemberDecorateString: return true;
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

// For each node, the first node that computes the same expression.
std::vector<std::uint32_t> firstOfEachExpression(const std::vector<UniformNode>& nodes)
{
  std::map<std::vector<std::uint32_t>, std::uint32_t> first;
  std::vector<std::uint32_t> sameAs(nodes.size());
  for (std::uint32_t i = 0; i < nodes.size(); ++i)
  {
    const UniformNode& node = nodes[i];
    std::vector<std::uint32_t> key{static_cast<std::uint32_t>(node.op), node.extended,
                                   static_cast<std::uint32_t>(node.scalar), node.components, node.operandCount,
                                   static_cast<std::uint32_t>(node.constant.known)};
    for (std::uint32_t k = 0; k < node.operandCount; ++k)
      key.push_back(sameAs[node.operands[k]]);
    key.insert(key.end(), std::begin(node.literals), std::end(node.literals));
    key.insert(key.end(), std::begin(node.constant.bits), std::end(node.constant.bits));
    sameAs[i] = first.emplace(std::move(key), i).first->second;
  }
  return sameAs;
}

// Places values of `components` each in elements of four: the first element with room, or a new
// one while there are fewer than forwardedVectors. The place is 4 * element + component, or -1
// when there is no room left.
class Packing
{
public:
  long place(std::uint32_t components)
  {
    for (std::size_t e = 0; e < used.size(); ++e)
      if (used[e] + components <= 4)
        return take(e, components);
    if (used.size() == forwardedVectors)
      return -1;
    used.push_back(0);
    return take(used.size() - 1, components);
  }
  std::uint32_t vectors() const { return static_cast<std::uint32_t>(used.size()); }

private:
  long take(std::size_t element, std::uint32_t components)
  {
    const long at = static_cast<long>(4 * element + used[element]);
    used[element] += components;
    return at;
  }
  std::vector<std::uint32_t> used; // components taken in each element
};
} // namespace

std::string forwardedValueName(std::uint32_t element)
{
  return "d3dgl_forwarded" + std::to_string(element);
}

std::string forwardingDeclarations()
{
  std::string text = std::string("uniform highp vec4 ") + hoistedValuesName + "[" + std::to_string(forwardedVectors) +
                     "];\n";
  for (std::uint32_t e = 0; e < forwardedVectors; ++e)
    text += "flat out highp vec4 " + forwardedValueName(e) + ";\n";
  return text;
}

std::string forwardingStatements()
{
  std::string text;
  for (std::uint32_t e = 0; e < forwardedVectors; ++e)
    text += "    " + forwardedValueName(e) + " = " + hoistedValuesName + "[" + std::to_string(e) + "];\n";
  return text;
}

std::uint32_t HoistedValues::vectors() const
{
  std::uint32_t elements = 0;
  for (std::uint32_t place : places)
    elements = std::max(elements, place / 4 + 1);
  return elements;
}

bool HoistedValues::evaluate(const ConstantBytes* buffers, std::size_t bufferCount, std::vector<UniformValue>& scratch,
                             float* values) const
{
  if (scratch.size() < nodes.size())
    scratch.resize(nodes.size());
  evaluateUniformNodes(nodes, buffers, bufferCount, scratch.data());
  std::fill(values, values + 4 * vectors(), 0.0f);
  for (std::size_t k = 0; k < roots.size(); ++k)
  {
    const UniformValue& value = scratch[roots[k]];
    if (!value.known)
      return false;
    std::memcpy(&values[places[k]], value.bits, nodes[roots[k]].components * sizeof(float));
  }
  return true;
}

HoistedModule hoistUniformValues(const std::vector<std::uint32_t>& words)
{
  HoistedModule result{words, {}};
  const SpirvModule module(words);
  if (!module.valid)
    return result;

  // The values worth hoisting: plain reads of the constants, and values that take work to compute
  // from them. The cheap ones in between stay, computed from the hoisted reads.
  std::vector<UniformNode> built;
  UniformExpressionBuilder builder(module, built, Precision::close);
  std::unordered_map<std::uint32_t, long> hoistable;
  std::vector<std::size_t> inFunctions;
  std::size_t entryPoint = 0;
  std::size_t namesAt = 0;
  std::size_t declarationsAt = 0;
  std::size_t firstFunction = 0;
  for (std::size_t offset = spirvHeaderWords; offset < words.size(); offset += lengthOf(&words[offset]))
  {
    const std::uint32_t* instruction = &words[offset];
    const SpvOp op = opcodeOf(instruction);
    if (op == SpvOpEntryPoint)
    {
      // The varyings join the interface of the one entry point.
      if (entryPoint)
        return result;
      entryPoint = offset;
    }
    if (!namesAt && !aheadOfNames(op))
      namesAt = offset;
    if (namesAt && !declarationsAt && !nameOrDecoration(op))
      declarationsAt = offset;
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
        (builder.work(node) == 0 || expensive(builder, node)))
      hoistable[id] = node;
  }
  if (!entryPoint || !firstFunction)
    return result;

  // Those read by an instruction that stays: the rest are computed within them. A literal word that
  // happens to equal an id makes that value one of them too, which costs only its place.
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
  // The costly values first, then in the order the module computes them, as long as there is room.
  std::vector<std::uint32_t> candidates(read.begin(), read.end());
  std::sort(candidates.begin(), candidates.end(),
            [&](std::uint32_t a, std::uint32_t b)
            {
              const bool costlyA = expensive(builder, hoistable.at(a));
              const bool costlyB = expensive(builder, hoistable.at(b));
              if (costlyA != costlyB)
                return costlyA;
              return module.definitions.at(a) < module.definitions.at(b);
            });
  // A module reads the same constant afresh wherever it uses it: the same expression takes one place.
  const std::vector<std::uint32_t> sameAs = firstOfEachExpression(built);
  Packing packing;
  std::unordered_map<std::uint32_t, std::uint32_t> placeOf;
  std::unordered_map<std::uint32_t, std::uint32_t> placeOfExpression;
  std::vector<std::uint32_t> rootNodes;
  std::vector<std::uint32_t> places;
  for (std::uint32_t id : candidates)
  {
    const auto node = static_cast<std::uint32_t>(hoistable.at(id));
    const auto placed = placeOfExpression.find(sameAs[node]);
    if (placed != placeOfExpression.end())
    {
      placeOf[id] = placed->second;
      continue;
    }
    const long place = packing.place(built[node].components);
    if (place < 0)
      continue;
    placeOf[id] = placeOfExpression[sameAs[node]] = static_cast<std::uint32_t>(place);
    rootNodes.push_back(node);
    places.push_back(static_cast<std::uint32_t>(place));
  }

  // The varyings: flat vec4 inputs, with what reading them takes.
  const std::uint32_t* firstType = module.definition(words[module.definitions.at(candidates[0]) + 1]);
  const std::uint32_t floatType = opcodeOf(firstType) == SpvOpTypeVector ? firstType[2] : firstType[1];
  std::uint32_t bound = words[3];
  std::vector<std::uint32_t> declared;
  std::uint32_t vec4Type =
    findType(words, firstFunction,
             [&](const std::uint32_t* instruction) {
               return opcodeOf(instruction) == SpvOpTypeVector && instruction[2] == floatType && instruction[3] == 4;
             });
  if (!vec4Type)
    append(declared, SpvOpTypeVector, {vec4Type = bound++, floatType, 4});
  const std::uint32_t inputPointer = bound++;
  append(declared, SpvOpTypePointer, {inputPointer, SpvStorageClassInput, vec4Type});
  std::vector<std::uint32_t> varyings;
  std::vector<std::uint32_t> names;
  std::vector<std::uint32_t> decorations;
  for (std::uint32_t e = 0; e < packing.vectors(); ++e)
  {
    varyings.push_back(bound++);
    append(declared, SpvOpVariable, {inputPointer, varyings.back(), SpvStorageClassInput});
    appendName(names, varyings.back(), forwardedValueName(e).c_str());
    append(decorations, SpvOpDecorate, {varyings.back(), SpvDecorationFlat});
  }

  // The entry point lists them, and each hoisted value's instruction becomes the read of its
  // place, where it stood.
  const auto copy = [&](std::vector<std::uint32_t>& to, std::size_t from, std::size_t until)
  {
    to.insert(to.end(), words.begin() + static_cast<std::ptrdiff_t>(from),
              words.begin() + static_cast<std::ptrdiff_t>(until));
  };
  std::vector<std::uint32_t> rewritten;
  copy(rewritten, 0, entryPoint);
  const std::size_t entryPointLength = lengthOf(&words[entryPoint]);
  const std::size_t rewrittenEntryPoint = rewritten.size();
  copy(rewritten, entryPoint, entryPoint + entryPointLength);
  rewritten.insert(rewritten.end(), varyings.begin(), varyings.end());
  rewritten[rewrittenEntryPoint] =
    static_cast<std::uint32_t>((entryPointLength + varyings.size()) << 16) | SpvOpEntryPoint;
  copy(rewritten, entryPoint + entryPointLength, namesAt);
  rewritten.insert(rewritten.end(), names.begin(), names.end());
  copy(rewritten, namesAt, declarationsAt);
  rewritten.insert(rewritten.end(), decorations.begin(), decorations.end());
  copy(rewritten, declarationsAt, firstFunction);
  rewritten.insert(rewritten.end(), declared.begin(), declared.end());
  for (std::size_t offset : inFunctions)
  {
    const std::uint32_t* instruction = &words[offset];
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    const auto found = typedResult(instruction, type, id) ? placeOf.find(id) : placeOf.end();
    if (found == placeOf.end())
    {
      rewritten.insert(rewritten.end(), instruction, instruction + lengthOf(instruction));
      continue;
    }
    const std::uint32_t loaded = bound++;
    append(rewritten, SpvOpLoad, {vec4Type, loaded, varyings[found->second / 4]});
    const std::uint32_t c = found->second % 4;
    switch (built[static_cast<std::size_t>(hoistable.at(id))].components)
    {
    case 1: append(rewritten, SpvOpCompositeExtract, {type, id, loaded, c}); break;
    case 2: append(rewritten, SpvOpVectorShuffle, {type, id, loaded, loaded, c, c + 1}); break;
    case 3: append(rewritten, SpvOpVectorShuffle, {type, id, loaded, loaded, c, c + 1, c + 2}); break;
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
  result.values.places = std::move(places);
  return result;
}

} // namespace d3dgl
