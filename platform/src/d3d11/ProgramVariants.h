// Variants of one pixel shader with its uniform branches resolved, as drivers build them: at a draw
// the branch conditions are evaluated from the bound constants, and the variant for those outcomes
// is looked up, or built (folded SPIR-V, GLSL, GL shader) and kept. Only the outcomes make the key,
// so constants that change every frame without changing a branch keep using one variant. The driver
// holds memory for each in proportion to its code, a few megabytes for a large one, so the variants
// kept hold at most the code of a few of the largest, the small and the recently drawn first.
//
// On a device drawing in a host's context the draw never waits for a build: the device's builder
// thread makes the variant, and until it is ready the draw goes on with the variant this shader
// drew with last (or, before its first, draws nothing). The draw that takes a ready variant over
// loads its program and still goes on with the last one; the draws after it use the new one.
// Variants can also be asked for ahead of the draws that will need them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <d3d11.h>

#include "compiler/FoldableShader.h"
#include "d3d11/Gl.h"
#include "d3d11/VariantBuilder.h"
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
  std::size_t codeBytes = 0; // of its GLSL
  HoistedValues hoisted{};   // the values the vertex stage passes on to it
};

class ProgramVariants
{
public:
  // For code with uniform branches (FoldableShader::of gives it).
  ProgramVariants(Device& device, std::shared_ptr<FoldableShader> code);
  ~ProgramVariants();
  ProgramVariants(const ProgramVariants&) = delete;
  ProgramVariants& operator=(const ProgramVariants&) = delete;

  struct Choice
  {
    // The variant to draw with; null for the shader as compiled (folding is off, a constant it
    // reads is not bound, or the variant failed to build), or for nothing at all when `skip`.
    const PixelProgram* variant = nullptr;
    bool skip = false;
    // The builder is making a variant for this draw, and warms it in this draw's state.
    bool stateWanted = false;
    // The variant's hoisted values for these constants, four floats per element of the array.
    const float* hoisted = nullptr;
    std::size_t hoistedElements = 0;
  };
  // What a draw after `vertexShader` with the constants bound now draws with. Allocates nothing
  // once the variant is known. Needs the device's context current.
  Choice select(const ConstantBufferSlots& constants, GLuint vertexShader);
  // Asks the device's builder for the variants that draws after `vertexShader` with each of
  // `constants` bound at slot 0 will use, most wanted first, ahead of those draws. Does nothing on a
  // device without a builder.
  void prepare(const std::vector<std::vector<unsigned char>>& constants, GLuint vertexShader);
  // Whether draws after `vertexShader` with each of `constants` bound at slot 0 have their variants
  // ready, so that they draw as asked. Asks the builder for the others before anything asked for
  // ahead, and takes over one it has finished. True on a device without a builder.
  bool ready(const std::vector<std::vector<unsigned char>>& constants, GLuint vertexShader);
  // Marks a variant `select` gave as failed (it did not link) and says so once.
  void reject(const PixelProgram& variant, const char* reason);

private:
  struct KeyHash
  {
    std::size_t operator()(const std::vector<std::uint32_t>& key) const;
  };

  struct Variant
  {
    PixelProgram program;                            // its shader is 0 until it is built, and once it failed
    std::shared_ptr<VariantBuilder::Build> building; // while the builder has it
    std::uint64_t lastUse = 0;
    std::size_t worthAtUse = 0; // the keeping's threshold when it was last drawn or asked for
  };

  bool outcomesOf(const ConstantBytes* buffers, std::size_t count);
  Variant& variantFor(GLuint vertexShader, VariantBuilder* builder);
  Choice drawWith(const PixelProgram& program, const ConstantBytes* buffers, std::size_t count, bool stateWanted);
  PixelProgram build();
  std::shared_ptr<VariantBuilder::Build> buildFor(GLuint vertexShader) const;
  bool takeBuilt(Variant& variant, VariantBuilder* builder, bool& loaded);
  void markUsed(Variant& variant, std::uint64_t use);
  std::size_t heldCodeBytes(const Variant& variant) const;
  void trim(std::size_t room);
  void discard(Variant& variant);
  void release(PixelProgram& variant);
  void report(const char* reason) const;

  Device& device;
  const std::shared_ptr<FoldableShader> code;
  std::vector<UniformValue> scratch;
  std::vector<std::uint32_t> outcomes; // the key of the current draw
  std::vector<UniformValue> hoistedScratch;
  std::vector<float> hoistedValues; // of the current draw
  // A variant that failed keeps its key with no shader, so that it is not tried again.
  std::unordered_map<std::vector<std::uint32_t>, Variant, KeyHash> variants;
  const Variant* lastDrawn = nullptr;
  std::uint64_t uses = 0;
  std::size_t largestCodeBytes = 0; // of any variant held so far
  std::size_t threshold = 0;        // the worth of the variant let go of last
  std::uint64_t finishedSeen = 0;   // the builder's count of finished builds at the last look
};

} // namespace d3dgl
