// Front half of the shader compiler: HLSL source to SPIR-V through glslang.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/ShaderCode.h"

namespace d3dgl
{

struct HlslSource
{
  const char* text = nullptr;
  std::size_t length = 0;
  std::string name;     // appears in messages as "<name>:<line>:"
  std::string preamble; // #define lines of the caller's macros
  std::string entryPoint;
  ShaderStage stage = ShaderStage::vertex;
};

struct SpirvResult
{
  bool succeeded = false;
  std::vector<std::uint32_t> words;
  std::string messages; // errors, or warnings of a successful compilation
};

SpirvResult compileHlsl(const HlslSource& source);

} // namespace d3dgl
