#include "d3d11/ProgramVariants.h"

#include <cstdio>
#include <string>

#include "d3d11/Buffer.h"
#include "d3d11/Device.h"
#include "d3d11/Shaders.h"

namespace d3dgl
{

namespace
{
// Enough for the presets and cross-fades of the last few changes; a variant pushed out is built
// again (from the GLSL its shader keeps) when its outcomes come back.
constexpr std::size_t keptVariants = 8;
} // namespace

std::size_t ProgramVariants::KeyHash::operator()(const std::vector<std::uint32_t>& key) const
{
  std::size_t hash = key.size();
  for (std::uint32_t outcome : key)
    hash = hash * 31 + outcome;
  return hash;
}

ProgramVariants::ProgramVariants(Device& owner, std::shared_ptr<FoldableShader> foldable)
  : device(owner), code(std::move(foldable)), scratch(code->branches().scratchSize()),
    outcomes(code->branches().conditions().size())
{
}

ProgramVariants::~ProgramVariants()
{
  device.makeCurrent();
  for (auto& entry : variants)
    release(entry.second.program);
}

const PixelProgram* ProgramVariants::select(const ConstantBufferSlots& constants)
{
  if (!branchFoldingOn())
    return nullptr;
  ConstantBytes bytes[D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT];
  for (std::size_t slot = 0; slot < constants.size(); ++slot)
    if (const auto* buffer = static_cast<const Buffer*>(constants[slot].get()))
      bytes[slot] = buffer->constantBytes();
  if (!code->branches().evaluate(bytes, constants.size(), scratch.data(), outcomes.data()))
    return nullptr;

  auto found = variants.find(outcomes);
  if (found == variants.end())
  {
    makeRoom();
    found = variants.emplace(outcomes, Variant{build()}).first;
  }
  found->second.lastUse = ++draws;
  const PixelProgram& variant = found->second.program;
  return variant.shader ? &variant : nullptr;
}

void ProgramVariants::makeRoom()
{
  std::size_t built = 0;
  auto oldest = variants.end();
  for (auto entry = variants.begin(); entry != variants.end(); ++entry)
    if (entry->second.program.shader)
    {
      ++built;
      if (oldest == variants.end() || entry->second.lastUse < oldest->second.lastUse)
        oldest = entry;
    }
  if (built < keptVariants)
    return;
  release(oldest->second.program);
  variants.erase(oldest);
}

PixelProgram ProgramVariants::build()
{
  countVariantBuilt();
  PixelProgram variant;
  const GlslResult& glsl = code->variant(outcomes);
  if (!glsl.succeeded)
  {
    const std::string& messages = glsl.messages;
    report(messages.substr(0, messages.find('\n')).c_str());
    return variant;
  }
  variant.shader = compileGlShader(glsl.code);
  variant.textures = glsl.code.textures;
  if (!variant.shader)
    report("its GLSL does not compile");
  return variant;
}

void ProgramVariants::reject(const PixelProgram& variant, const char* reason)
{
  for (auto& entry : variants)
    if (&entry.second.program == &variant)
    {
      release(entry.second.program);
      report(reason);
    }
}

void ProgramVariants::release(PixelProgram& variant)
{
  if (!variant.shader)
    return;
  device.forgetShader(variant.shader);
  glDeleteShader(variant.shader);
  variant.shader = 0;
}

void ProgramVariants::report(const char* reason) const
{
  std::string key;
  for (std::uint32_t outcome : outcomes)
    key += (key.empty() ? "" : " ") + std::to_string(outcome);
  std::fprintf(stderr,
               "d3dgl: pixel shader variant for branch outcomes %s not built (%s); the shader as compiled "
               "draws instead\n",
               key.c_str(), reason);
}

} // namespace d3dgl
