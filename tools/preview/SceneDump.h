// Writes the scene constants of each written frame as one JSON line:
// {"frame": n, "file": "...", "scene": [every float of the block, in its order]}.
#pragma once

#include <fstream>
#include <string>

#include "SceneCapture.h"

namespace preview
{

class SceneDump
{
public:
  // Throws Failure(exitFailure) when the file cannot be created.
  explicit SceneDump(const std::string& path);

  // Takes the upload of the frame just rendered; throws Failure when there is none.
  void record(int frame, const std::string& file);

  static std::string jsonLine(int frame, const std::string& file, const Scene& scene);

private:
  std::string path;
  std::ofstream out;
  host::SceneCapture capture;
};

} // namespace preview
