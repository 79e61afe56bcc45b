/*
 * Copies scene constants out of the Direct3D layer through a hook. The hook is a plain function
 * without an object, so the state is shared by the whole file under one lock.
 */
#include "SceneCapture.h"

#include <cstring>
#include <mutex>

#include "standin/testing.h"

namespace preview
{
namespace
{
std::mutex lock;
Scene captured;
bool seen = false;

// Constant buffers of the scene block's size are the add-on's scene constants.
void keep(ID3D11Buffer*, const void* bytes, unsigned byteWidth)
{
  if (byteWidth != sizeof(Scene))
    return;
  std::lock_guard<std::mutex> guard(lock);
  std::memcpy(&captured, bytes, sizeof captured);
  seen = true;
}
} // namespace

SceneCapture::SceneCapture()
{
  std::lock_guard<std::mutex> guard(lock);
  // Forgets the previous capture's scene before the hook can deliver a new one.
  seen = false;
  standin::setConstantBufferHook(&keep);
}

SceneCapture::~SceneCapture()
{
  standin::setConstantBufferHook(nullptr);
}

bool SceneCapture::latest(Scene& out) const
{
  std::lock_guard<std::mutex> guard(lock);
  if (seen)
    out = captured;
  return seen;
}

} // namespace preview
