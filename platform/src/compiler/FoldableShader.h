// A shader's SPIR-V made ready for tailoring to its uniform branches, and the GLSL of the
// variants made from it. Shared by every shader object made from the same code in the process,
// as a driver's shader cache is, so that creating the same shader again costs no optimizer run.
// Both are bounded: the process remembers the code of a few shaders no object uses any more, and
// each keeps the GLSL of its most recently requested variants (tens of kilobytes each).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "compiler/ShaderCode.h"
#include "compiler/SpirvToGlsl.h"
#include "compiler/UniformBranches.h"
#include "compiler/UniformHoisting.h"

namespace d3dgl
{

// A variant's GLSL, and for a pixel variant the values it reads from the hoisted array.
struct VariantCode
{
  GlslResult glsl;
  HoistedValues hoisted;
};

class FoldableShader
{
public:
  // The one for `code`'s SPIR-V; null when it has none or no uniform branch.
  static std::shared_ptr<FoldableShader> of(const ShaderCode& code);
  // Shaders created from now on start from nothing; those that exist keep what they have.
  static void forgetAll();
  static std::size_t remembered();

  FoldableShader(std::vector<std::uint32_t> prepared, UniformBranches branches, ShaderStage stage);

  const UniformBranches& branches() const { return uniformBranches; }

  // The code of the variant with the conditions' outcomes `outcomes`, made on first request; its
  // GLSL's `succeeded` is false when it could not be made. Safe from any thread.
  std::shared_ptr<const VariantCode> variant(const std::vector<std::uint32_t>& outcomes);

private:
  const std::vector<std::uint32_t> prepared; // every call inlined
  const UniformBranches uniformBranches;
  const ShaderStage stage;
  struct KeptGlsl
  {
    std::shared_ptr<const VariantCode> code;
    std::uint64_t lastRequest = 0;
  };
  std::mutex lock;
  std::map<std::vector<std::uint32_t>, KeptGlsl> variants;
  std::uint64_t requests = 0;
};

} // namespace d3dgl
