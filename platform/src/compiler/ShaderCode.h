// The compiled form of one shader entry point as this platform stores it in a code blob:
// GLSL ES 3.00 text plus what the runtime needs to bind it the Direct3D way, and its SPIR-V.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace d3dgl
{

enum class ShaderStage
{
  vertex,
  pixel,
};

// A vertex input, matched to input-layout elements by semantic name and index.
struct ShaderInput
{
  std::string semanticName; // upper case, without the index digits
  unsigned semanticIndex = 0;
  unsigned location = 0;
};

// A texture read through a sampler: the GLSL combined sampler sits on texture unit `unit`
// and takes the view bound at slot `textureSlot` and the sampler bound at `samplerSlot`.
struct ShaderTexture
{
  unsigned unit = 0;
  unsigned textureSlot = 0;
  unsigned samplerSlot = 0;
};

struct ShaderCode
{
  ShaderStage stage = ShaderStage::vertex;
  unsigned modelMajor = 4;
  unsigned modelMinor = 0;
  std::vector<ShaderInput> inputs;
  std::vector<ShaderTexture> textures;
  // The SPIR-V the GLSL was made from: the device builds tailored variants of it.
  std::vector<std::uint32_t> spirv;
  std::string glsl;
};

std::string serialize(const ShaderCode& code);
// Empty when the bytes are not code made by serialize.
std::optional<ShaderCode> parseShaderCode(const void* bytes, std::size_t size);

} // namespace d3dgl
