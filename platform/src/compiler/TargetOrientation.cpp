/*
 * Edits finished GLSL as plain text, by search and insertion, so that one program can draw into
 * targets of either row order. The vertex path renames the existing main and appends a new one,
 * which calls it and then mirrors gl_Position.y if the uniform's x is below 0.5. The pixel path
 * sends reads of gl_FragCoord through a helper function. That helper is inserted after the
 * replacement loop has run, since its own reads of gl_FragCoord must stay as they are.
 */
#include "compiler/TargetOrientation.h"

#include <cctype>
#include <cstring>

namespace d3dgl
{
namespace
{
constexpr char builtIn[] = "gl_FragCoord";
constexpr char flippedRead[] = "d3dgl_fragCoord()";
// Matched exactly, newline included: a main that is spaced differently counts as absent.
constexpr char vertexMain[] = "void main()\n";
constexpr char wrappedMain[] = "void d3dgl_vertexMain()\n";

bool identifierCharacter(char c)
{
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
    // Blank lines are passed over too; anything else, even a comment, ends the run.
    if (text == std::string::npos || (glsl[text] != '#' && glsl[text] != '\n'))
      return line;
    const std::size_t end = glsl.find('\n', line);
    if (end == std::string::npos)
      return glsl.size();
    line = end + 1;
  }
  return line;
}

std::string uniformDeclaration()
{
  // highp in both stages: a uniform that both declare must agree on its precision in GLSL ES.
  return std::string("uniform highp vec2 ") + targetFlipUniform + ";\n";
}
} // namespace

bool flipClipSpace(std::string& glsl, const std::string& declarations, const std::string& statements)
{
  const std::size_t main = glsl.find(vertexMain);
  if (main == std::string::npos)
    return false;
  glsl.replace(main, std::strlen(vertexMain), wrappedMain);
  const std::string flip = targetFlipUniform;
  glsl += "\n"
          "void main()\n"
          "{\n"
          "    d3dgl_vertexMain();\n"
          "    if (" +
          flip +
          ".x < 0.5)\n"
          "        gl_Position.y = -gl_Position.y;\n" +
          statements + "}\n";
  glsl.insert(afterLeadingDirectives(glsl), uniformDeclaration() + declarations);
  return true;
}

void routeFragCoord(std::string& glsl)
{
  const std::size_t length = std::strlen(builtIn);
  bool reads = false;
  for (std::size_t at = glsl.find(builtIn); at != std::string::npos; at = glsl.find(builtIn, at))
  {
    // A match inside a longer identifier, such as gl_FragCoordOld, is left alone.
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

  // With x = 1 and a height of 720, row position 0.5 becomes 719.5; with x = 0 it stays 0.5.
  const std::string flip = targetFlipUniform;
  const std::string declarations = uniformDeclaration() +
                                   "highp vec4 d3dgl_fragCoord()\n"
                                   "{\n"
                                   "    return vec4(gl_FragCoord.x, mix(gl_FragCoord.y, " +
                                   flip + ".y - gl_FragCoord.y, " + flip +
                                   ".x), "
                                   "gl_FragCoord.zw);\n"
                                   "}\n";
  glsl.insert(afterLeadingDirectives(glsl), declarations);
}

} // namespace d3dgl
