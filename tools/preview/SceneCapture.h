// The scene constants the add-on uploads, taken from the Direct3D layer as it unmaps them.
#pragma once

#include "shaders/Scene.h"

namespace preview
{

// Keeps the latest scene block uploaded while it lives; one capture at a time.
class SceneCapture
{
public:
  SceneCapture();
  ~SceneCapture();
  SceneCapture(const SceneCapture&) = delete;
  SceneCapture& operator=(const SceneCapture&) = delete;

  // Copies the latest scene block into `out`; false when none was uploaded since the capture began.
  bool latest(Scene& out) const;
};

} // namespace preview
