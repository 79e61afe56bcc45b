/*
 * Turns every whole-word read of gl_FragCoord into a call of a helper function, then inserts that
 * helper and its uniform after the leading directives. The reads are replaced first, because the
 * helper names gl_FragCoord itself and would otherwise end up calling itself. Text without such a
 * read stays unchanged and gets no uniform.
 */
#include "compiler/FragCoord.h"

#include <cctype>
#include <cstring>

namespace d3dgl
{
namespace
{
constexpr char builtIn[] = "gl_FragCoord";
constexpr char flippedRead[] = "d3dgl_fragCoord()";

bool identifierCharacter(char c)
{
  // The cast matters because isalnum is undefined for negative values, which a plain char may
  // hold.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Where declarations may start: after the leading lines of preprocessor directives (#version,
// #extension and the like), which must stay first.
std::size_t afterLeadingDirectives(const std::string& glsl)
{
  std::size_t line = 0;
  while (line < glsl.size())
  {
    const std::size_t text = glsl.find_first_not_of(" \t", line);
    if (text == std::string::npos || (glsl[text] != '#' && glsl[text] != '\n'))
      return line;
    const std::size_t end = glsl.find('\n', line);
    if (end == std::string::npos)
      return glsl.size();
    line = end + 1;
  }
  return line;
}
} // namespace

void routeFragCoord(std::string& glsl)
{
  const std::size_t length = std::strlen(builtIn);
  bool reads = false;
  for (std::size_t at = glsl.find(builtIn); at != std::string::npos; at = glsl.find(builtIn, at))
  {
    // "gl_FragCoord.xy" counts as a read, since a dot cannot continue an identifier;
    // "gl_FragCoords" does not.
    const bool whole = (at == 0 || !identifierCharacter(glsl[at - 1])) &&
                       (at + length == glsl.size() || !identifierCharacter(glsl[at + length]));
    if (!whole)
    {
      at += length;
      continue;
    }
    glsl.replace(at, length, flippedRead);
    at += std::strlen(flippedRead);
    reads = true;
  }
  if (!reads)
    return;

  const std::string flip = fragCoordFlipUniform;
  // With a flip of (1, 720) a y of 0.5 becomes 719.5; with (0, 0) mix returns y unchanged.
  const std::string declarations = "uniform vec2 " + flip +
                                   ";\n"
                                   "vec4 d3dgl_fragCoord()\n"
                                   "{\n"
                                   "    return vec4(gl_FragCoord.x, mix(gl_FragCoord.y, " +
                                   flip + ".y - gl_FragCoord.y, " + flip +
                                   ".x), "
                                   "gl_FragCoord.zw);\n"
                                   "}\n";
  glsl.insert(afterLeadingDirectives(glsl), declarations);
}

} // namespace d3dgl
