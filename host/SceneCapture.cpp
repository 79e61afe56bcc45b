/*
 * Registers a hook that copies each constant buffer of the scene block's size into a single slot
 * shared by the whole process, guarded by a mutex, from which latest returns a copy.
 */
#include "SceneCapture.h"

#include <cstring>
#include <mutex>

#include "d3dgl/testing.h"

namespace host
{
namespace
{
std::mutex lock;
std::optional<Scene> captured;

// The add-on's only constant buffer is its scene block.
void keep(ID3D11Buffer*, const void* bytes, unsigned byteWidth)
{
  if (byteWidth != sizeof(Scene))
    return;
  Scene scene;
  std::memcpy(&scene, bytes, sizeof scene);
  std::lock_guard<std::mutex> guard(lock);
  captured = scene;
}
} // namespace

SceneCapture::SceneCapture()
{
  std::lock_guard<std::mutex> guard(lock);
  // Emptied before the hook is set, so a scene from an earlier capture is not returned.
  captured.reset();
  d3dgl::setConstantBufferHook(&keep);
}

SceneCapture::~SceneCapture()
{
  d3dgl::setConstantBufferHook(nullptr);
}

std::optional<Scene> SceneCapture::latest() const
{
  std::lock_guard<std::mutex> guard(lock);
  return captured;
}

} // namespace host
