// Values that a pixel variant computes alike at every pixel from its constants alone (the sines of
// the clock that place a scene's orbiting bodies, say), and its plain reads of the constants, taken
// out of it: the processor works the values out once per draw from the bound constants, the vertex
// stage reads them from a uniform array and passes them on as flat varyings, and the variant reads
// those. A GPU would compute such a value for every group of pixels it shades, llvmpipe for every
// eight; and Mesa 22's llvmpipe reads each component of a uniform in a pixel program as a gather
// of eight lanes, about a hundred instructions, where a flat varying costs it one load per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/UniformExpressions.h"

namespace d3dgl
{

// The GLSL name of the vertex stage's array, for the draw to find it in a linked program.
constexpr const char* hoistedValuesName = "d3dgl_hoisted";
// Every vertex program passes on this many vectors, and the linker drops those its pixel program
// does not read. With a vertex program's own varyings, within the 32 vectors Mesa's drivers link.
constexpr std::uint32_t forwardedVectors = 24;

// The flat varying that carries element `element` of the array.
std::string forwardedValueName(std::uint32_t element);
// What a vertex program's GLSL declares for the passing on, and the statements that do it.
std::string forwardingDeclarations();
std::string forwardingStatements();

struct HoistedValues
{
  std::vector<UniformNode> nodes;
  std::vector<std::uint32_t> roots;  // the node of each value
  std::vector<std::uint32_t> places; // where each value's first component goes: 4 * element + component

  bool empty() const { return roots.empty(); }
  // The elements of the array the values take.
  std::uint32_t vectors() const;
  // The four floats of each element into `values` (zeros where no value lies), `scratch` grown as
  // needed; false when one of them reads constants that are not bound.
  bool evaluate(const ConstantBytes* buffers, std::size_t bufferCount, std::vector<UniformValue>& scratch,
                float* values) const;
};

struct HoistedModule
{
  std::vector<std::uint32_t> words;
  HoistedValues values;
};

// `module` (every call inlined, its uniform branches folded) reading the values worth it from the
// flat varyings; the module as it is, with no values, when it has none or cannot be rewritten.
HoistedModule hoistUniformValues(const std::vector<std::uint32_t>& module);

} // namespace d3dgl
