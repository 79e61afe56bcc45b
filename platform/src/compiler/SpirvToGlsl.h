// Back half of the shader compiler: SPIR-V to GLSL ES 3.00, which both OpenGL ES 3.0 and desktop
// OpenGL 4.5 take, with the binding facts the runtime needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/ShaderCode.h"

namespace d3dgl
{

struct GlslResult
{
  bool succeeded = false;
  ShaderCode code;
  std::string messages;
};

GlslResult translateToGlsl(const std::vector<std::uint32_t>& words, ShaderStage stage);

// The GLSL name of the varying that carries a semantic from the vertex to the pixel stage;
// GL links the two programs' varyings by these names as Direct3D links them by semantic.
std::string varyingName(const std::string& semanticName, unsigned semanticIndex);

// GLSL ES 3.00 cannot give a uniform block its binding point or a sampler its texture unit in the
// source: they carry these names, and the device points them at their slots once a program links.
std::string constantBlockName(unsigned slot);
std::string combinedSamplerName(unsigned unit);

// Splits "TEXCOORD3" into "TEXCOORD" and 3; names are compared without case, so upper case.
void splitSemantic(const std::string& semantic, std::string& name, unsigned& index);

} // namespace d3dgl
