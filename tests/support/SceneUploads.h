// The scene constants the add-on uploads, seen through the Direct3D stand-in's constant-buffer
// hook while one of these lives: each Unmap of a buffer the size of the scene block is kept.
#pragma once

#include <cstring>
#include <mutex>
#include <optional>

#include "shaders/Scene.h"
#include "standin/testing.h"

class SceneUploads
{
public:
  SceneUploads()
  {
    std::lock_guard<std::mutex> guard(lock);
    latest.reset();
    standin::setConstantBufferHook(&record);
  }
  ~SceneUploads() { standin::setConstantBufferHook(nullptr); }
  SceneUploads(const SceneUploads&) = delete;
  SceneUploads& operator=(const SceneUploads&) = delete;

  // The block of the latest upload; none before the first.
  std::optional<Scene> last() const
  {
    std::lock_guard<std::mutex> guard(lock);
    return latest;
  }

  // The latest block copied into `T`, a struct of the block's layout; zeros before the first.
  template <class T>
  T lastAs() const
  {
    static_assert(sizeof(T) == sizeof(Scene), "a struct of the scene block's layout");
    T value{};
    if (const std::optional<Scene> scene = last())
      std::memcpy(static_cast<void*>(&value), &*scene, sizeof(Scene));
    return value;
  }

private:
  static void record(ID3D11Buffer*, const void* bytes, unsigned byteWidth)
  {
    if (byteWidth != sizeof(Scene))
      return;
    Scene scene;
    std::memcpy(&scene, bytes, sizeof scene);
    std::lock_guard<std::mutex> guard(lock);
    latest = scene;
  }

  static inline std::mutex lock;
  static inline std::optional<Scene> latest;
};
