// The scene constants the add-on uploads, taken from the Linux Direct3D 11 layer's constant-buffer hook
// as it unmaps them (Linux only).
#pragma once

#include <optional>

#include "shaders/Scene.h"

namespace host
{

// Keeps the latest scene block uploaded while it lives; one capture at a time.
class SceneCapture
{
public:
  SceneCapture();
  ~SceneCapture();
  SceneCapture(const SceneCapture&) = delete;
  SceneCapture& operator=(const SceneCapture&) = delete;

  // The latest scene block; none before the first upload since the capture began.
  std::optional<Scene> latest() const;
};

} // namespace host
