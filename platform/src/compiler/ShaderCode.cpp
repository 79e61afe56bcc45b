/*
 * Stores a compiled shader as lines of a keyword and its fields, with the SPIR-V as counted raw
 * words and the GLSL as everything after a marker line. The GLSL has no length of its own, so its
 * marker must come last. The parser takes the other lines in any order and ignores keywords it
 * does not know, but refuses the blob when a field fails to parse or the stage or GLSL is missing.
 */
#include "compiler/ShaderCode.h"

#include <sstream>

namespace d3dgl
{
namespace
{
// First line of every code blob; anything else is rejected as foreign bytecode.
constexpr char magic[] = "d3dgl-shader 1";
constexpr char glslMarker[] = "glsl";
// Followed by its word count, a line break and the words as raw bytes.
constexpr char spirvKey[] = "spirv";
// Far above any shader this platform compiles; a larger count is a damaged blob.
constexpr std::size_t maxSpirvWords = std::size_t(1) << 24;
} // namespace

std::string serialize(const ShaderCode& code)
{
  std::ostringstream out;
  out << magic << '\n';
  out << "stage " << (code.stage == ShaderStage::vertex ? "vertex" : "pixel") << '\n';
  out << "model " << code.modelMajor << ' ' << code.modelMinor << '\n';
  for (const ShaderInput& input : code.inputs)
    out << "input " << input.semanticName << ' ' << input.semanticIndex << ' ' << input.location << '\n';
  for (const ShaderTexture& texture : code.textures)
    out << "texture " << texture.unit << ' ' << texture.textureSlot << ' ' << texture.samplerSlot << '\n';
  // Code without SPIR-V gets no such line at all, because the parser refuses a count of zero.
  if (!code.spirv.empty())
  {
    out << spirvKey << ' ' << code.spirv.size() << '\n';
    // The words go out in the machine's own byte order and are read back the same way.
    out.write(reinterpret_cast<const char*>(code.spirv.data()),
              static_cast<std::streamsize>(code.spirv.size() * sizeof(std::uint32_t)));
    out << '\n';
  }
  out << glslMarker << '\n' << code.glsl;
  return out.str();
}

std::optional<ShaderCode> parseShaderCode(const void* bytes, std::size_t size)
{
  if (!bytes || size == 0)
    return std::nullopt;
  std::istringstream in(std::string(static_cast<const char*>(bytes), size));
  std::string line;
  if (!std::getline(in, line) || line != magic)
    return std::nullopt;

  ShaderCode code;
  bool stageSeen = false;
  while (std::getline(in, line))
  {
    if (line == glslMarker)
    {
      code.glsl.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // A blob may carry a terminating zero; GLSL text must not.
      while (!code.glsl.empty() && code.glsl.back() == '\0')
        code.glsl.pop_back();
      if (!stageSeen || code.glsl.empty())
        return std::nullopt;
      return code;
    }
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "stage")
    {
      std::string stage;
      fields >> stage;
      if (stage != "vertex" && stage != "pixel")
        return std::nullopt;
      code.stage = stage == "vertex" ? ShaderStage::vertex : ShaderStage::pixel;
      stageSeen = true;
    }
    else if (key == "model")
      fields >> code.modelMajor >> code.modelMinor;
    else if (key == "input")
    {
      ShaderInput input;
      // Fields must keep the order serialize writes and are split at spaces: "input TEXCOORD 1 2"
      // is index 1 at location 2.
      fields >> input.semanticName >> input.semanticIndex >> input.location;
      code.inputs.push_back(input);
    }
    else if (key == "texture")
    {
      ShaderTexture texture;
      fields >> texture.unit >> texture.textureSlot >> texture.samplerSlot;
      code.textures.push_back(texture);
    }
    else if (key == spirvKey)
    {
      std::size_t count = 0;
      fields >> count;
      // Checked before the resize, so that a damaged count cannot ask for more than 64 MiB.
      if (fields.fail() || count == 0 || count > maxSpirvWords)
        return std::nullopt;
      code.spirv.resize(count);
      in.read(reinterpret_cast<char*>(code.spirv.data()), static_cast<std::streamsize>(count * sizeof(std::uint32_t)));
      // The line break after the words confirms that the count fits and leaves the stream at the
      // start of the next line.
      if (!in || in.get() != '\n')
        return std::nullopt;
    }
    // Catches absent or non-numeric fields, such as "model 5" without its minor number, and blank
    // lines, which have no keyword.
    if (fields.fail())
      return std::nullopt;
  }
  // The input ended before the GLSL marker.
  return std::nullopt;
}

} // namespace d3dgl
