/*
 * Turns SPIR-V expressions over uniform blocks into a flat list of nodes and computes them on the
 * processor. The builder walks from a result id down to its operands, resolves loads to a binding
 * and byte offset, and gives up with -1 on what it does not support. Operands come before the
 * nodes that use them, so evaluation is a single forward pass in which scratch[n] receives node
 * n's value. Trimming the list between the two steps keeps that order. Values are raw 32-bit
 * words, with booleans held as 0 or 1, and the evaluator relies on the shape checks made during
 * building.
 */
#include "compiler/UniformExpressions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <spirv_cross/GLSL.std.450.h>

namespace d3dgl
{
namespace
{
using Scalar = UniformScalar;
using Node = UniformNode;

// Deeper expressions are left to the GPU; no shader this platform compiles comes near it.
constexpr int maxDepth = 200;

// Copying the bytes keeps the bit pattern and avoids the aliasing rules that a pointer cast would
// break.
float asFloat(std::uint32_t bits)
{
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint32_t bitsOf(float value)
{
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Operations that work on one component at a time. A new one needs an entry here and a case in
// applyScalar: without the first the build refuses it, without the second its value is unknown.
bool componentwise(SpvOp op)
{
  switch (op)
  {
  case SpvOpConvertFToS:
  case SpvOpConvertFToU:
  case SpvOpConvertSToF:
  case SpvOpConvertUToF:
  case SpvOpBitcast:
  case SpvOpSNegate:
  case SpvOpFNegate:
  case SpvOpNot:
  case SpvOpIAdd:
  case SpvOpISub:
  case SpvOpIMul:
  case SpvOpSDiv:
  case SpvOpUDiv:
  case SpvOpSRem:
  case SpvOpSMod:
  case SpvOpUMod:
  case SpvOpFAdd:
  case SpvOpFSub:
  case SpvOpFMul:
  case SpvOpFDiv:
  case SpvOpFRem:
  case SpvOpFMod:
  case SpvOpVectorTimesScalar:
  case SpvOpBitwiseAnd:
  case SpvOpBitwiseOr:
  case SpvOpBitwiseXor:
  case SpvOpShiftLeftLogical:
  case SpvOpShiftRightLogical:
  case SpvOpShiftRightArithmetic:
  case SpvOpIEqual:
  case SpvOpINotEqual:
  case SpvOpUGreaterThan:
  case SpvOpSGreaterThan:
  case SpvOpUGreaterThanEqual:
  case SpvOpSGreaterThanEqual:
  case SpvOpULessThan:
  case SpvOpSLessThan:
  case SpvOpULessThanEqual:
  case SpvOpSLessThanEqual:
  case SpvOpFOrdEqual:
  case SpvOpFUnordEqual:
  case SpvOpFOrdNotEqual:
  case SpvOpFUnordNotEqual:
  case SpvOpFOrdLessThan:
  case SpvOpFUnordLessThan:
  case SpvOpFOrdGreaterThan:
  case SpvOpFUnordGreaterThan:
  case SpvOpFOrdLessThanEqual:
  case SpvOpFUnordLessThanEqual:
  case SpvOpFOrdGreaterThanEqual:
  case SpvOpFUnordGreaterThanEqual:
  case SpvOpIsNan:
  case SpvOpIsInf:
  case SpvOpLogicalEqual:
  case SpvOpLogicalNotEqual:
  case SpvOpLogicalOr:
  case SpvOpLogicalAnd:
  case SpvOpLogicalNot:
  case SpvOpSelect:
  case SpvOpExtInst: return true;
  default: return false;
  }
}

// Accepted at both precisions. A function that is neither here nor in closeExtended makes the
// whole expression fail to build.
bool supportedExtended(std::uint32_t instruction)
{
  switch (instruction)
  {
  case GLSLstd450Round:
  case GLSLstd450RoundEven:
  case GLSLstd450Trunc:
  case GLSLstd450FAbs:
  case GLSLstd450SAbs:
  case GLSLstd450FSign:
  case GLSLstd450SSign:
  case GLSLstd450Floor:
  case GLSLstd450Ceil:
  case GLSLstd450Fract:
  case GLSLstd450FMin:
  case GLSLstd450UMin:
  case GLSLstd450SMin:
  case GLSLstd450FMax:
  case GLSLstd450UMax:
  case GLSLstd450SMax:
  case GLSLstd450FClamp:
  case GLSLstd450UClamp:
  case GLSLstd450SClamp:
  case GLSLstd450FMix:
  case GLSLstd450Step: return true;
  default: return false;
  }
}

// Used twice: to accept these functions at close precision, and to give them their higher weight
// in workOf.
bool transcendental(std::uint32_t instruction)
{
  switch (instruction)
  {
  case GLSLstd450Sin:
  case GLSLstd450Cos:
  case GLSLstd450Tan:
  case GLSLstd450Asin:
  case GLSLstd450Acos:
  case GLSLstd450Atan:
  case GLSLstd450Atan2:
  case GLSLstd450Exp:
  case GLSLstd450Exp2:
  case GLSLstd450Log:
  case GLSLstd450Log2:
  case GLSLstd450Pow:
  case GLSLstd450Sqrt:
  case GLSLstd450InverseSqrt: return true;
  default: return false;
  }
}

// Functions a GPU computes no more closely than the processor: whether it fuses a multiply-add,
// and how near its transcendental functions come, is its own.
bool closeExtended(std::uint32_t instruction)
{
  return instruction == GLSLstd450Fma || instruction == GLSLstd450SmoothStep || transcendental(instruction);
}

// What an operation counts as in an expression's work: a transcendental function costs a GPU
// about as much as several arithmetic operations, and picking or gathering components nothing
// (shaders hold them apart, a component to a register).
std::uint32_t workOf(SpvOp op, std::uint32_t extended)
{
  if (op == SpvOpCompositeExtract || op == SpvOpVectorShuffle || op == SpvOpCompositeConstruct)
    return 0;
  // For sin(a + b) with a and b loaded from uniforms, the sine adds 8 to the addition's 1, so the
  // expression counts 9.
  return op == SpvOpExtInst && transcendental(extended) ? 8 : 1;
}

std::uint32_t fromBool(bool value)
{
  return value ? 1u : 0u;
}

// One component of a componentwise operation on the operands' components `x`.
bool applyScalar(const Node& node, const std::uint32_t* x, std::uint32_t& r)
{
  // The words are viewed in each type before the operation is known. The caller zeroes the array,
  // so operands that the operation lacks are still defined to read.
  const float a = asFloat(x[0]);
  const float b = asFloat(x[1]);
  const float c = asFloat(x[2]);
  const auto sa = static_cast<std::int32_t>(x[0]);
  const auto sb = static_cast<std::int32_t>(x[1]);
  // C++ comparisons with a NaN are false, except != which is true. That already fits the ordered
  // forms and FUnordNotEqual; the other unordered forms and FOrdNotEqual need this flag.
  const bool unordered = std::isnan(a) || std::isnan(b);
  switch (node.op)
  {
  case SpvOpConvertFToS:
    // C++ leaves an out-of-range conversion undefined, so it yields no value. The test is phrased
    // as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(a >= -2147483648.0f && a < 2147483648.0f))
      return false;
    r = static_cast<std::uint32_t>(static_cast<std::int32_t>(a));
    return true;
  case SpvOpConvertFToU:
    // Truncation is towards zero, so -0.5 is in range and becomes 0, while -1.0 is refused.
    if (!(a > -1.0f && a < 4294967296.0f))
      return false;
    r = static_cast<std::uint32_t>(a);
    return true;
  case SpvOpConvertSToF: r = bitsOf(static_cast<float>(sa)); return true;
  case SpvOpConvertUToF: r = bitsOf(static_cast<float>(x[0])); return true;
  case SpvOpBitcast: r = x[0]; return true;
  // Integer negation, addition, subtraction and multiplication use unsigned words, where
  // wraparound is defined and gives the same bits as signed two's complement. The most negative
  // integer negates to itself.
  case SpvOpSNegate: r = 0u - x[0]; return true;
  case SpvOpFNegate: r = bitsOf(-a); return true;
  case SpvOpNot: r = ~x[0]; return true;
  case SpvOpIAdd: r = x[0] + x[1]; return true;
  case SpvOpISub: r = x[0] - x[1]; return true;
  case SpvOpIMul: r = x[0] * x[1]; return true;
  case SpvOpSDiv:
  case SpvOpSRem:
  case SpvOpSMod:
    // Both cases are undefined in C++, and the second would overflow: 2147483648 does not fit a
    // signed word.
    if (sb == 0 || (sa == INT_MIN && sb == -1))
      return false;
    if (node.op == SpvOpSDiv)
      r = static_cast<std::uint32_t>(sa / sb);
    else
    {
      std::int32_t remainder = sa % sb; // takes the dividend's sign
      // SMod takes the divisor's sign. For -7 and 3 the remainder is -1, which becomes 2; SRem
      // leaves it at -1.
      if (node.op == SpvOpSMod && remainder != 0 && ((remainder < 0) != (sb < 0)))
        remainder += sb;
      r = static_cast<std::uint32_t>(remainder);
    }
    return true;
  case SpvOpUDiv:
  case SpvOpUMod:
    // A zero divisor has no defined result, so the node becomes unknown.
    if (x[1] == 0)
      return false;
    r = node.op == SpvOpUDiv ? x[0] / x[1] : x[0] % x[1];
    return true;
  case SpvOpFAdd: r = bitsOf(a + b); return true;
  case SpvOpFSub: r = bitsOf(a - b); return true;
  case SpvOpFMul:
  case SpvOpVectorTimesScalar: r = bitsOf(a * b); return true;
  case SpvOpFDiv: r = bitsOf(a / b); return true;
  case SpvOpFRem: r = bitsOf(std::fmod(a, b)); return true;
  // For -7 and 3 the quotient's floor is -3, giving -7 + 9 = 2, where FRem above gives -1.
  case SpvOpFMod: r = bitsOf(a - b * std::floor(a / b)); return true;
  case SpvOpBitwiseAnd: r = x[0] & x[1]; return true;
  case SpvOpBitwiseOr: r = x[0] | x[1]; return true;
  case SpvOpBitwiseXor: r = x[0] ^ x[1]; return true;
  case SpvOpShiftLeftLogical:
  case SpvOpShiftRightLogical:
  case SpvOpShiftRightArithmetic:
    // C++ leaves shifts by the full word width or more undefined, so they yield no value.
    if (x[1] >= 32)
      return false;
    // Negative values are shifted through their complement, which does not depend on how the
    // compiler shifts negative numbers. For -8 by 1: the complement is 7, shifted it is 3, and the
    // complement of that is -4.
    if (node.op == SpvOpShiftLeftLogical)
      r = x[0] << x[1];
    else if (node.op == SpvOpShiftRightLogical)
      r = x[0] >> x[1];
    else
      r = static_cast<std::uint32_t>(sa < 0 ? ~(~sa >> x[1]) : sa >> x[1]);
    return true;
  case SpvOpIEqual: r = fromBool(x[0] == x[1]); return true;
  case SpvOpINotEqual: r = fromBool(x[0] != x[1]); return true;
  case SpvOpUGreaterThan: r = fromBool(x[0] > x[1]); return true;
  case SpvOpSGreaterThan: r = fromBool(sa > sb); return true;
  case SpvOpUGreaterThanEqual: r = fromBool(x[0] >= x[1]); return true;
  case SpvOpSGreaterThanEqual: r = fromBool(sa >= sb); return true;
  case SpvOpULessThan: r = fromBool(x[0] < x[1]); return true;
  case SpvOpSLessThan: r = fromBool(sa < sb); return true;
  case SpvOpULessThanEqual: r = fromBool(x[0] <= x[1]); return true;
  case SpvOpSLessThanEqual: r = fromBool(sa <= sb); return true;
  case SpvOpFOrdEqual: r = fromBool(a == b); return true;
  case SpvOpFUnordEqual: r = fromBool(unordered || a == b); return true;
  case SpvOpFOrdNotEqual: r = fromBool(!unordered && a != b); return true;
  case SpvOpFUnordNotEqual: r = fromBool(a != b); return true;
  case SpvOpFOrdLessThan: r = fromBool(a < b); return true;
  case SpvOpFUnordLessThan: r = fromBool(unordered || a < b); return true;
  case SpvOpFOrdGreaterThan: r = fromBool(a > b); return true;
  case SpvOpFUnordGreaterThan: r = fromBool(unordered || a > b); return true;
  case SpvOpFOrdLessThanEqual: r = fromBool(a <= b); return true;
  case SpvOpFUnordLessThanEqual: r = fromBool(unordered || a <= b); return true;
  case SpvOpFOrdGreaterThanEqual: r = fromBool(a >= b); return true;
  case SpvOpFUnordGreaterThanEqual: r = fromBool(unordered || a >= b); return true;
  case SpvOpIsNan: r = fromBool(std::isnan(a)); return true;
  case SpvOpIsInf: r = fromBool(std::isinf(a)); return true;
  // The logical operations can use plain word operators because booleans are held as exactly 0 or
  // 1; for the same reason, XOR with 1 is a negation.
  case SpvOpLogicalEqual: r = fromBool(x[0] == x[1]); return true;
  case SpvOpLogicalNotEqual: r = fromBool(x[0] != x[1]); return true;
  case SpvOpLogicalOr: r = x[0] | x[1]; return true;
  case SpvOpLogicalAnd: r = x[0] & x[1]; return true;
  case SpvOpLogicalNot: r = x[0] ^ 1u; return true;
  // The condition comes first, then the object for true, then the one for false.
  case SpvOpSelect: r = x[0] ? x[1] : x[2]; return true;
  // Extended instructions are told apart by their own number in the second switch.
  case SpvOpExtInst: break;
  default: return false;
  }

  switch (node.extended)
  {
  // Halfway cases go to the even neighbour, as the GPU's rounding does.
  case GLSLstd450Round:
  // nearbyint follows the thread's rounding mode; in the default mode 2.5 gives 2 and 3.5 gives 4.
  case GLSLstd450RoundEven: r = bitsOf(std::nearbyint(a)); return true;
  case GLSLstd450Trunc: r = bitsOf(std::trunc(a)); return true;
  case GLSLstd450FAbs: r = bitsOf(std::fabs(a)); return true;
  // The unsigned subtraction leaves the most negative integer unchanged instead of overflowing.
  case GLSLstd450SAbs: r = sa < 0 ? 0u - x[0] : x[0]; return true;
  // NaN and both zeros give 0, as neither comparison holds for them.
  case GLSLstd450FSign: r = bitsOf(a > 0.0f ? 1.0f : (a < 0.0f ? -1.0f : 0.0f)); return true;
  case GLSLstd450SSign: r = static_cast<std::uint32_t>(sa > 0 ? 1 : (sa < 0 ? -1 : 0)); return true;
  case GLSLstd450Floor: r = bitsOf(std::floor(a)); return true;
  case GLSLstd450Ceil: r = bitsOf(std::ceil(a)); return true;
  // The result counts up from the floor, so -0.25 gives 0.75.
  case GLSLstd450Fract: r = bitsOf(a - std::floor(a)); return true;
  // fmin and fmax return the other operand when one is NaN, so FClamp below turns a NaN value into
  // its lower bound.
  case GLSLstd450FMin: r = bitsOf(std::fmin(a, b)); return true;
  case GLSLstd450UMin: r = std::min(x[0], x[1]); return true;
  case GLSLstd450SMin: r = static_cast<std::uint32_t>(std::min(sa, sb)); return true;
  case GLSLstd450FMax: r = bitsOf(std::fmax(a, b)); return true;
  case GLSLstd450UMax: r = std::max(x[0], x[1]); return true;
  case GLSLstd450SMax: r = static_cast<std::uint32_t>(std::max(sa, sb)); return true;
  case GLSLstd450FClamp: r = bitsOf(std::fmin(std::fmax(a, b), c)); return true;
  case GLSLstd450UClamp: r = std::min(std::max(x[0], x[1]), x[2]); return true;
  case GLSLstd450SClamp:
    r = static_cast<std::uint32_t>(std::min(std::max(sa, sb), static_cast<std::int32_t>(x[2])));
    return true;
  // The third operand is the weight: 2 and 6 at 0.25 give 1.5 + 1.5 = 3.
  case GLSLstd450FMix: r = bitsOf(a * (1.0f - c) + b * c); return true;
  // The edge is the first operand and the value the second; a value equal to the edge gives 1.
  case GLSLstd450Step: r = bitsOf(b < a ? 0.0f : 1.0f); return true;
  // From here on, the functions get into a node only when the builder runs at close precision.
  case GLSLstd450Fma: r = bitsOf(std::fma(a, b, c)); return true;
  case GLSLstd450SmoothStep:
  {
    // The edges are a and b, the value c. Edges 0 and 10 with value 5 give t = 0.5 and a result of
    // 0.25 * 2 = 0.5.
    const float t = std::fmin(std::fmax((c - a) / (b - a), 0.0f), 1.0f);
    r = bitsOf(t * t * (3.0f - 2.0f * t));
    return true;
  }
  case GLSLstd450Sin: r = bitsOf(std::sin(a)); return true;
  case GLSLstd450Cos: r = bitsOf(std::cos(a)); return true;
  case GLSLstd450Tan: r = bitsOf(std::tan(a)); return true;
  case GLSLstd450Asin: r = bitsOf(std::asin(a)); return true;
  case GLSLstd450Acos: r = bitsOf(std::acos(a)); return true;
  case GLSLstd450Atan: r = bitsOf(std::atan(a)); return true;
  case GLSLstd450Atan2: r = bitsOf(std::atan2(a, b)); return true;
  case GLSLstd450Exp: r = bitsOf(std::exp(a)); return true;
  case GLSLstd450Exp2: r = bitsOf(std::exp2(a)); return true;
  case GLSLstd450Log: r = bitsOf(std::log(a)); return true;
  case GLSLstd450Log2: r = bitsOf(std::log2(a)); return true;
  case GLSLstd450Pow: r = bitsOf(std::pow(a, b)); return true;
  case GLSLstd450Sqrt: r = bitsOf(std::sqrt(a)); return true;
  case GLSLstd450InverseSqrt: r = bitsOf(1.0f / std::sqrt(a)); return true;
  default: return false;
  }
}

} // namespace

// Reduces a type to its scalar kind and component count. Only bool, 32-bit integers, 32-bit floats
// and vectors of two to four of them pass, so that each component fits one word. The outputs may
// have been written even when it returns false.
bool UniformExpressionBuilder::shapeOf(std::uint32_t typeId, Scalar& scalar, std::uint32_t& components) const
{
  const std::uint32_t* type = module.definition(typeId);
  if (!type)
    return false;
  components = 1;
  if (opcodeOf(type) == SpvOpTypeVector && lengthOf(type) == 4)
  {
    components = type[3];
    if (components < 2 || components > 4)
      return false;
    type = module.definition(type[2]);
    if (!type)
      return false;
  }
  switch (opcodeOf(type))
  {
  case SpvOpTypeBool: scalar = Scalar::boolean; return true;
  // Word 2 is the width and word 3 the signedness; widths other than 32 bits are refused.
  case SpvOpTypeInt: scalar = type[3] ? Scalar::sint : Scalar::uint; return lengthOf(type) == 4 && type[2] == 32;
  case SpvOpTypeFloat: scalar = Scalar::real; return lengthOf(type) == 3 && type[2] == 32;
  default: return false;
  }
}

// Follows a pointer back through its access chains to a uniform block variable, then adds up byte
// offsets on the way out. Each index must be an integer constant, because a node stores one fixed
// offset. On failure the outputs may be partly written.
bool UniformExpressionBuilder::locate(std::uint32_t pointer, std::uint32_t& binding, std::uint32_t& offset,
                                      std::uint32_t& type, int depth) const
{
  const std::uint32_t* instruction = module.definition(pointer);
  if (!instruction || depth > maxDepth)
    return false;
  const std::uint32_t length = lengthOf(instruction);
  const SpvOp op = opcodeOf(instruction);
  if (op == SpvOpVariable)
  {
    // Word 3 of the variable is its storage class and word 3 of the pointer type is what it points
    // to. An array of blocks is refused here, since its type is not itself a block.
    const std::uint32_t* pointerType = module.definition(instruction[1]);
    if (length < 4 || instruction[3] != SpvStorageClassUniform || !pointerType ||
        opcodeOf(pointerType) != SpvOpTypePointer || !module.blocks.count(pointerType[3]))
      return false;
    const auto found = module.bindings.find(pointer);
    if (found == module.bindings.end())
      return false;
    binding = found->second;
    offset = 0;
    type = pointerType[3];
    return true;
  }
  if (op != SpvOpAccessChain && op != SpvOpInBoundsAccessChain)
    return false;
  // The base is resolved first, so the indices below start from its type and offset, and chains
  // built on other chains add up.
  if (length < 4 || !locate(instruction[3], binding, offset, type, depth + 1))
    return false;
  // Each index steps one level into the current type. A member at offset 16 holding an array of
  // stride 16, indexed by 2 and then by component 1, ends at 16 + 32 + 4 = 52.
  for (std::uint32_t i = 4; i < length; ++i)
  {
    std::uint32_t index = 0;
    const std::uint32_t* container = module.definition(type);
    if (!container || !module.integerConstant(instruction[i], index))
      return false;
    switch (opcodeOf(container))
    {
    case SpvOpTypeStruct:
    {
      // Member types follow the struct's first two words, so its length less 2 is the member
      // count; the bound is checked before the type word is read.
      const auto member = module.memberOffsets.find({type, index});
      if (index >= lengthOf(container) - 2 || member == module.memberOffsets.end())
        return false;
      offset += member->second;
      type = container[2 + index];
      break;
    }
    case SpvOpTypeArray:
    {
      std::uint32_t count = 0;
      const auto stride = module.arrayStrides.find(type);
      // Word 3 of the array type is the id of its length constant, not the length itself.
      if (!module.integerConstant(container[3], count) || index >= count || stride == module.arrayStrides.end())
        return false;
      offset += index * stride->second;
      type = container[2];
      break;
    }
    case SpvOpTypeVector:
    {
      Scalar scalar;
      std::uint32_t components = 0;
      // shapeOf confirms that the element is a 32-bit scalar, which the step of 4 bytes depends
      // on.
      if (index >= container[3] || !shapeOf(container[2], scalar, components))
        return false;
      offset += index * 4;
      type = container[2];
      break;
    }
    // Matrices and runtime arrays are refused here, so loads that step into them do not become
    // nodes.
    default: return false;
    }
  }
  return true;
}

// Each id is resolved once and shared by its users, which keeps a repeated subexpression to a
// single node. Failures are remembered as -1 too, so a refused id is not walked again.
long UniformExpressionBuilder::build(std::uint32_t id, int depth)
{
  const auto known = memo.find(id);
  if (known != memo.end())
    return known->second;
  const long node = depth > maxDepth ? -1 : make(id, depth);
  memo[id] = node;
  return node;
}

// Makes the node for one id. Constants and loads are leaves; other operations build their operands
// first and then check that the shapes fit. A failure part way leaves the operands already built
// in the list.
long UniformExpressionBuilder::make(std::uint32_t id, int depth)
{
  const std::uint32_t* instruction = module.definition(id);
  if (!instruction)
    return -1;
  const SpvOp op = opcodeOf(instruction);
  const std::uint32_t length = lengthOf(instruction);
  Node node;
  // Word 1 is the result type, which sets the node's shape; structs, arrays and matrices are
  // turned away here.
  if (length < 3 || !shapeOf(instruction[1], node.scalar, node.components))
    return -1;

  switch (op)
  {
  // All constants become OpConstant nodes, so the evaluator and the composite case below have one
  // form to handle.
  case SpvOpConstantTrue:
  case SpvOpConstantFalse:
    node.op = SpvOpConstant;
    node.constant.known = true;
    node.constant.bits[0] = fromBool(op == SpvOpConstantTrue);
    return add(node, {});
  case SpvOpConstant:
    if (length != 4 || node.components != 1)
      return -1;
    node.op = SpvOpConstant;
    node.constant.bits[0] = instruction[3];
    node.constant.known = true;
    return add(node, {});
  case SpvOpConstantNull:
    node.op = SpvOpConstant;
    node.constant.known = true;
    return add(node, {});
  case SpvOpConstantComposite:
    if (length != 3 + node.components)
      return -1;
    for (std::uint32_t i = 0; i < node.components; ++i)
    {
      // The parts are folded into this one constant, which keeps no reference to their nodes. A
      // part that is undefined or not a scalar constant makes the composite fail.
      const long part = build(instruction[3 + i], depth + 1);
      if (part < 0 || nodes[part].op != SpvOpConstant || nodes[part].components != 1)
        return -1;
      node.constant.bits[i] = nodes[part].constant.bits[0];
    }
    node.op = SpvOpConstant;
    node.constant.known = true;
    return add(node, {});
  case SpvOpLoad:
  {
    // literals[0] receives the binding and literals[1] the byte offset. The type reached must be
    // the one the load returns, because the evaluator copies as many words as the result has
    // components.
    std::uint32_t type = 0;
    if (length < 4 || !locate(instruction[3], node.literals[0], node.literals[1], type, depth) ||
        type != instruction[1])
      return -1;
    node.op = SpvOpLoad;
    return add(node, {true, 0});
  }
  // A copy adds no node; its id shares the node of its source.
  case SpvOpCopyObject: return length == 4 ? build(instruction[3], depth + 1) : -1;
  default: break;
  }

  // Operations: the ids they read and the literals they carry.
  std::uint32_t first = 3;
  // The operand ids are the words from first up to, but not including, last. The cases below
  // narrow this range where literals share the instruction.
  std::uint32_t last = length;
  node.op = op;
  switch (op)
  {
  case SpvOpCompositeExtract:
    // Exactly one index into a vector is supported, and it must not be built as if it were an id.
    if (length != 5 || node.components != 1)
      return -1;
    node.literals[0] = instruction[4];
    last = 4;
    break;
  case SpvOpVectorShuffle:
    // Two vector ids stand in words 3 and 4, followed by one selector for each result component.
    if (length != 5 + node.components)
      return -1;
    for (std::uint32_t i = 0; i < node.components; ++i)
      node.literals[i] = instruction[5 + i];
    last = 5;
    break;
  case SpvOpExtInst:
    // An import id of 0 means that the module does not import the GLSL instruction set; other sets
    // are refused, as their numbers mean different functions.
    if (length < 6 || instruction[3] != module.glslStd450 || module.glslStd450 == 0 ||
        !(supportedExtended(instruction[4]) || (precision == Precision::close && closeExtended(instruction[4]))))
      return -1;
    node.extended = instruction[4];
    first = 5;
    break;
  case SpvOpCompositeConstruct:
  case SpvOpDot:
  case SpvOpAny:
  case SpvOpAll: break;
  default:
    if (!componentwise(op))
      return -1;
    break;
  }
  // A node is limited to four operands, which is also what the evaluator's x array holds. The
  // subtraction is unsigned, so a range running backwards wraps to a large number and is refused
  // as well.
  if (last - first > 4 || last <= first)
    return -1;

  // Work starts with the operation's own and adds that of each operand, so an operand used twice
  // counts twice.
  Facts made{false, workOf(op, node.extended)};
  std::uint32_t gathered = 0;
  for (std::uint32_t i = first; i < last; ++i)
  {
    // Building an operand can grow the node list, so nodes are looked up by index afterwards and
    // no reference is held across the call.
    const long operand = build(instruction[i], depth + 1);
    if (operand < 0)
      return -1;
    made.reads = made.reads || facts[static_cast<std::size_t>(operand)].reads;
    made.work += facts[static_cast<std::size_t>(operand)].work;
    node.operands[node.operandCount++] = static_cast<std::uint32_t>(operand);
    gathered += nodes[operand].components;
  }

  // Shapes that the evaluator relies on.
  const std::uint32_t firstComponents = nodes[node.operands[0]].components;
  switch (op)
  {
  case SpvOpCompositeExtract:
    if (node.literals[0] >= firstComponents)
      return -1;
    break;
  case SpvOpVectorShuffle:
    // Selectors number the components of both vectors in one sequence, hence the limit of their
    // combined count; 0xffffffff marks an undefined component.
    for (std::uint32_t i = 0; i < node.components; ++i)
      if (node.literals[i] != 0xffffffffu && node.literals[i] >= gathered)
        return -1;
    break;
  case SpvOpCompositeConstruct:
    // The operands must fill the result exactly, as a two-component vector and two scalars do for
    // four components.
    if (gathered != node.components)
      return -1;
    break;
  case SpvOpDot:
    if (node.operandCount != 2 || nodes[node.operands[1]].components != firstComponents)
      return -1;
    break;
  case SpvOpAny:
  case SpvOpAll:
    if (node.operandCount != 1)
      return -1;
    break;
  default:
    for (std::uint32_t i = 0; i < node.operandCount; ++i)
    {
      // A scalar is repeated for each component and other operands must match the result's width,
      // so the evaluator stays within the components an operand has.
      const std::uint32_t components = nodes[node.operands[i]].components;
      if (components != 1 && components != node.components)
        return -1;
    }
    break;
  }
  // The driver folds what reads no uniform.
  if (!made.reads)
    made.work = 0;
  return add(node, made);
}

// Returns the nodes that the roots depend on, in their original order, and rewrites the roots to
// the new indices. Each root must be a valid index into built.
std::vector<UniformNode> keepNeededNodes(const std::vector<UniformNode>& built, std::vector<std::uint32_t>& roots)
{
  std::vector<bool> needed(built.size(), false);
  for (std::uint32_t root : roots)
    needed[root] = true;
  // Going backwards, a node has been marked by its users before its own turn comes, so one pass
  // reaches everything.
  for (std::size_t i = built.size(); i-- > 0;)
    if (needed[i])
      for (std::uint32_t k = 0; k < built[i].operandCount; ++k)
        needed[built[i].operands[k]] = true;
  std::vector<UniformNode> kept;
  std::vector<std::uint32_t> renumbered(built.size(), 0);
  for (std::size_t i = 0; i < built.size(); ++i)
  {
    if (!needed[i])
      continue;
    // A copy is renumbered, leaving built as it was. Its operands precede it and already have new
    // numbers: if 1, 3 and 4 are needed, they become 0, 1 and 2.
    UniformNode node = built[i];
    for (std::uint32_t k = 0; k < node.operandCount; ++k)
      node.operands[k] = renumbered[node.operands[k]];
    renumbered[i] = static_cast<std::uint32_t>(kept.size());
    kept.push_back(node);
  }
  for (std::uint32_t& root : roots)
    root = renumbered[root];
  return kept;
}

// Fills scratch with one value for each node, so it must have room for nodes.size() of them. The
// list must hold operands before their users, since results are read back from scratch.
void evaluateUniformNodes(const std::vector<UniformNode>& nodes, const ConstantBytes* buffers, std::size_t bufferCount,
                          UniformValue* scratch)
{
  for (std::size_t n = 0; n < nodes.size(); ++n)
  {
    const Node& node = nodes[n];
    UniformValue& out = scratch[n];
    auto operand = [&](std::uint32_t k) -> const UniformValue& { return scratch[node.operands[k]]; };
    auto width = [&](std::uint32_t k) { return nodes[node.operands[k]].components; };
    out.known = true;
    // One unknown operand makes the node unknown, even an object that a select would not pick. The
    // bits of an unknown value are not meant to be read.
    for (std::uint32_t k = 0; k < node.operandCount; ++k)
      out.known = out.known && operand(k).known;
    if (!out.known)
      continue;
    switch (node.op)
    {
    case SpvOpConstant: out = node.constant; continue;
    case SpvOpLoad:
    {
      const std::uint32_t binding = node.literals[0];
      const std::size_t offset = node.literals[1];
      const std::size_t bytes = node.components * sizeof(std::uint32_t);
      // An unbound, null or too short buffer makes the load unknown. Three components at offset 8
      // need at least 20 bytes.
      out.known = binding < bufferCount && buffers[binding].data && buffers[binding].size >= offset + bytes;
      if (!out.known)
        continue;
      std::memcpy(out.bits, buffers[binding].data + offset, bytes);
      // Any nonzero word becomes 1, the form that the logical operations rely on.
      if (node.scalar == Scalar::boolean)
        for (std::uint32_t i = 0; i < node.components; ++i)
          out.bits[i] = fromBool(out.bits[i] != 0);
      continue;
    }
    case SpvOpCompositeExtract: out.bits[0] = operand(0).bits[node.literals[0]]; continue;
    case SpvOpVectorShuffle:
      for (std::uint32_t i = 0; i < node.components; ++i)
      {
        // With a first vector of two components, selector 3 takes component 1 of the second
        // vector.
        const std::uint32_t pick = node.literals[i];
        if (pick == 0xffffffffu)
          out.bits[i] = 0; // an undefined component
        else
          out.bits[i] = pick < width(0) ? operand(0).bits[pick] : operand(1).bits[pick - width(0)];
      }
      continue;
    case SpvOpCompositeConstruct:
    {
      // This index runs on across the operands, so their components are laid end to end.
      std::uint32_t i = 0;
      for (std::uint32_t k = 0; k < node.operandCount; ++k)
        for (std::uint32_t c = 0; c < width(k); ++c)
          out.bits[i++] = operand(k).bits[c];
      continue;
    }
    case SpvOpDot:
    {
      float sum = 0.0f;
      for (std::uint32_t c = 0; c < width(0); ++c)
        sum += asFloat(operand(0).bits[c]) * asFloat(operand(1).bits[c]);
      out.bits[0] = bitsOf(sum);
      continue;
    }
    case SpvOpAny:
    case SpvOpAll:
    {
      bool any = false;
      bool all = true;
      for (std::uint32_t c = 0; c < width(0); ++c)
      {
        any = any || operand(0).bits[c];
        all = all && operand(0).bits[c];
      }
      out.bits[0] = fromBool(node.op == SpvOpAny ? any : all);
      continue;
    }
    default: break;
    }
    // Componentwise: a scalar operand (the scalar of OpVectorTimesScalar, a scalar condition)
    // serves every component.
    for (std::uint32_t i = 0; i < node.components && out.known; ++i)
    {
      std::uint32_t x[4] = {};
      // The loop fills only the operands present and leaves the rest at zero.
      for (std::uint32_t k = 0; k < node.operandCount; ++k)
        x[k] = operand(k).bits[width(k) == 1 ? 0 : i];
      // One component without a defined result, such as a division by zero, ends the loop and
      // makes the whole node unknown.
      out.known = applyScalar(node, x, out.bits[i]);
    }
  }
}

} // namespace d3dgl
