// Values that a pixel variant computes alike at every pixel from its constants alone (the sines of
// the clock that place a scene's orbiting bodies, say), taken out of it: the processor works each
// out once per draw from the bound constants, and the variant reads them from a uniform array. A
// GPU would compute them for every group of pixels it shades, llvmpipe for every eight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compiler/UniformExpressions.h"

namespace d3dgl
{

// The GLSL name of the array, for the draw to find it in a linked program.
constexpr const char* hoistedValuesName = "d3dgl_hoisted";

struct HoistedValues
{
  std::vector<UniformNode> nodes;
  std::vector<std::uint32_t> roots; // the node of each element of the array, in order

  bool empty() const { return roots.empty(); }
  // Four floats per element into `values` (a scalar or vector's components first, zeros after),
  // `scratch` grown as needed; false when one of them reads constants that are not bound.
  bool evaluate(const ConstantBytes* buffers, std::size_t bufferCount, std::vector<UniformValue>& scratch,
                float* values) const;
};

struct HoistedModule
{
  std::vector<std::uint32_t> words;
  HoistedValues values;
};

// `module` (every call inlined, its uniform branches folded) reading the uniform values worth it
// from the array; the module as it is, with no values, when it has none or cannot be rewritten.
HoistedModule hoistUniformValues(const std::vector<std::uint32_t>& module);

} // namespace d3dgl
