// Variants of one pixel shader with its uniform branches resolved, as drivers build them: at a draw
// the branch conditions are evaluated from the bound constants, and the variant for those outcomes
// is looked up, or built (folded SPIR-V, GLSL, GL shader) and kept. Only the outcomes make the key,
// so constants that change every frame without changing a branch keep using one variant. A few
// megabytes of driver memory each, so only the most recently drawn ones are kept.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <d3d11.h>

#include "compiler/FoldableShader.h"
#include "d3d11/Gl.h"
#include "orvane/ComRef.h"

namespace d3dgl
{

using orvane::ComRef;

class Device;

using ConstantBufferSlots = std::array<ComRef<ID3D11Buffer>, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT>;

// A pixel stage ready to link: the GL shader and where its textures go.
struct PixelProgram
{
  GLuint shader = 0;
  std::vector<ShaderTexture> textures;
};

class ProgramVariants
{
public:
  // For code with uniform branches (FoldableShader::of gives it).
  ProgramVariants(Device& device, std::shared_ptr<FoldableShader> code);
  ~ProgramVariants();
  ProgramVariants(const ProgramVariants&) = delete;
  ProgramVariants& operator=(const ProgramVariants&) = delete;

  // The variant for the constants bound now, built on first use; null when the shader as compiled
  // should draw: folding is off, a constant it reads is not bound, or the variant failed to build.
  // Allocates nothing once the variant exists. Needs the device's context current.
  const PixelProgram* select(const ConstantBufferSlots& constants);
  // Marks a variant `select` gave as failed (it did not link) and says so once.
  void reject(const PixelProgram& variant, const char* reason);

private:
  struct KeyHash
  {
    std::size_t operator()(const std::vector<std::uint32_t>& key) const;
  };

  struct Variant
  {
    PixelProgram program;
    std::uint64_t lastUse = 0;
  };

  PixelProgram build();
  void makeRoom();
  void release(PixelProgram& variant);
  void report(const char* reason) const;

  Device& device;
  const std::shared_ptr<FoldableShader> code;
  std::vector<UniformValue> scratch;
  std::vector<std::uint32_t> outcomes; // the key of the current draw
  // A variant that failed keeps its key with no shader, so that it is not tried again.
  std::unordered_map<std::vector<std::uint32_t>, Variant, KeyHash> variants;
  std::uint64_t draws = 0;
};

} // namespace d3dgl
