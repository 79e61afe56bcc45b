#include "SceneCapture.h"

#include <cstring>
#include <vector>

#include "standin/testing.h"

namespace preview
{

bool lastSceneUpload(float out[sceneFloats])
{
  const std::vector<unsigned char> bytes = standin::lastUpload(sceneFloats * sizeof(float));
  if (bytes.size() != sceneFloats * sizeof(float))
    return false;
  std::memcpy(out, bytes.data(), bytes.size());
  return true;
}

} // namespace preview
