// The scene constants the add-on uploads, seen through the Direct3D stand-in's constant-buffer
// hook while one of these lives: each Unmap of a buffer the size of the scene block is kept.
#pragma once

#include <cstring>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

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

  // The block of the latest upload, which there must be; all zeros, and a test failure, when
  // there is none.
  Scene expectLast() const
  {
    const std::optional<Scene> scene = last();
    EXPECT_TRUE(scene.has_value()) << "no scene block was uploaded";
    return scene.value_or(Scene{});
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
