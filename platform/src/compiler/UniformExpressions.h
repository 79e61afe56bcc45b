// Values of a SPIR-V module that are pure functions of the contents of its uniform blocks, as
// small programs of nodes the processor evaluates from the bytes of the bound constant buffers:
// the branch conditions a variant is chosen by, and the values a variant takes as uniforms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "compiler/SpirvModule.h"

namespace d3dgl
{

// The bytes of the buffer bound to one uniform block binding, as the processor sees them.
struct ConstantBytes
{
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};

// A scalar or vector of up to four 32-bit numbers or booleans (0 or 1); not known when it has no
// exact value (a division by zero, say) or reads constants that are not bound.
struct UniformValue
{
  std::uint32_t bits[4];
  bool known;
};

enum class UniformScalar : std::uint8_t
{
  boolean,
  sint,
  uint,
  real,
};

struct UniformNode
{
  SpvOp op = SpvOpNop;        // SpvOpConstant for any constant, SpvOpLoad for a read of a uniform block
  std::uint32_t extended = 0; // the GLSL.std.450 instruction of an OpExtInst
  UniformScalar scalar = UniformScalar::real;
  std::uint32_t components = 1;
  std::uint32_t operandCount = 0;
  std::uint32_t operands[4] = {}; // node indices, each below this node's
  std::uint32_t literals[4] = {}; // components picked by a shuffle or extract; a read's binding and byte offset
  UniformValue constant = {};
};

// Which operations an expression may hold.
enum class Precision
{
  // Only operations whose result the processor computes bit for bit as a GPU does, so that a
  // branch is decided the way the GPU would decide it.
  exact,
  // Also the transcendental functions (sin, exp, sqrt, ...), which the processor computes at
  // least as closely as a GPU: for values that are only used, never branched on.
  close,
};

// Turns the expressions behind ids into nodes, sharing what they share.
class UniformExpressionBuilder
{
public:
  UniformExpressionBuilder(const SpirvModule& module, std::vector<UniformNode>& nodes, Precision precision)
    : module(module), nodes(nodes), precision(precision)
  {
  }

  // The node for `id`, or -1 when its value is not a pure function of uniform block contents.
  long build(std::uint32_t id, int depth = 0);
  bool readsUniforms(long node) const { return node >= 0 && facts[static_cast<std::size_t>(node)].reads; }
  // Operations in the node's expression, a transcendental function counting as several.
  std::uint32_t work(long node) const { return node >= 0 ? facts[static_cast<std::size_t>(node)].work : 0; }

private:
  struct Facts
  {
    bool reads = false;
    std::uint32_t work = 0;
  };
  long make(std::uint32_t id, int depth);
  long add(const UniformNode& node, Facts nodeFacts)
  {
    nodes.push_back(node);
    facts.push_back(nodeFacts);
    return static_cast<long>(nodes.size() - 1);
  }
  bool shapeOf(std::uint32_t type, UniformScalar& scalar, std::uint32_t& components) const;
  // The binding and byte offset a pointer into a uniform block reaches, and the pointee type.
  bool locate(std::uint32_t pointer, std::uint32_t& binding, std::uint32_t& offset, std::uint32_t& type,
              int depth) const;

  const SpirvModule& module;
  std::vector<UniformNode>& nodes;
  const Precision precision;
  std::vector<Facts> facts;
  std::unordered_map<std::uint32_t, long> memo;
};

// The nodes that `roots` need, in their order, with `roots` renumbered to match.
std::vector<UniformNode> keepNeededNodes(const std::vector<UniformNode>& built, std::vector<std::uint32_t>& roots);

// Evaluates every node into `scratch` (one value per node) from the bytes bound to each binding.
void evaluateUniformNodes(const std::vector<UniformNode>& nodes, const ConstantBytes* buffers, std::size_t bufferCount,
                          UniformValue* scratch);

} // namespace d3dgl
