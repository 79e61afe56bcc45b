// The scene constants that the add-on uploaded for the frame it just rendered.
#pragma once

namespace preview
{

constexpr int sceneFloats = 140; // the 560-byte constant block

// Copies the most recent 560-byte constant upload into `out`; false when the Direct3D layer
// recorded none.
bool lastSceneUpload(float out[sceneFloats]);

} // namespace preview
