// Tailoring SPIR-V to known outcomes of its uniform branches, with spirv-opt.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/UniformBranches.h"

namespace d3dgl
{

// Inlines every call and turns function-local variables into values, so that conditions worked
// out in called functions (and their arguments) show as expressions of what they read. Empty
// when the optimizer refuses the module.
std::vector<std::uint32_t> inlineForFolding(const std::vector<std::uint32_t>& module);

// `prepared` (the output of inlineForFolding) with each of `conditions` fixed to its outcome,
// then simplified: constants propagated, untaken branches and the code only they used removed.
// Empty when that fails.
std::vector<std::uint32_t> foldConditions(const std::vector<std::uint32_t>& prepared,
                                          const std::vector<UniformCondition>& conditions,
                                          const std::uint32_t* outcomes);

// `module` without the instructions whose results nothing uses; empty when that fails.
std::vector<std::uint32_t> removeDeadCode(const std::vector<std::uint32_t>& module);

} // namespace d3dgl
