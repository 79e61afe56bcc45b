/*
 * Writes the scene constants to a text file, one JSON object a line. Each call to record takes the
 * captured scene, formats it with jsonLine and checks the stream, so a missing scene or a failed
 * stream ends the run with a Failure.
 */
#include "SceneDump.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "Failure.h"

namespace preview
{
namespace
{
std::string quoted(const std::string& text)
{
  std::string json = "\"";
  for (unsigned char c : text)
  {
    if (c == '"' || c == '\\')
      json += static_cast<char>('\\');
    if (c < 0x20)
    {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      json += escape;
    }
    else
      json += static_cast<char>(c);
  }
  return json + "\"";
}
} // namespace

// Truncates an existing file, so a dump never mixes two runs.
SceneDump::SceneDump(const std::string& path) : path(path), out(path, std::ios::trunc)
{
  if (!out)
    throw Failure(exitFailure, "cannot write the scene dump '" + path + "'");
}

std::string SceneDump::jsonLine(int frame, const std::string& file, const Scene& scene)
{
  float values[sizeof(Scene) / sizeof(float)];
  // This relies on Scene being made of floats alone, since every four bytes are printed as one.
  std::memcpy(values, &scene, sizeof scene);
  std::string line = "{\"frame\": " + std::to_string(frame) + ", \"file\": " + quoted(file) + ", \"scene\": [";
  for (const float value : values)
  {
    // Nine significant digits give back the same float when read again.
    char number[32];
    // JSON has no NaN or infinity, so null holds their place and later values keep their index.
    if (std::isfinite(value))
      std::snprintf(number, sizeof number, "%.9g", static_cast<double>(value));
    else
      std::snprintf(number, sizeof number, "null");
    line += (line.back() == '[' ? "" : ", ") + std::string(number);
  }
  return line + "]}";
}

void SceneDump::record(int frame, const std::string& file)
{
  const std::optional<Scene> scene = capture.latest();
  if (!scene)
    throw Failure(exitFailure, "--dump-scene: the Direct3D 11 layer saw no upload of the scene constants for "
                               "this frame");
  out << jsonLine(frame, file, *scene) << '\n';
  if (!out)
    throw Failure(exitFailure, "cannot write the scene dump '" + path + "'");
}

} // namespace preview
