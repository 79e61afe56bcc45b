// The scene constants the add-on uploads, through the host's capture, for tests.
#pragma once

#include <optional>

#include <gtest/gtest.h>

#include "SceneCapture.h"

class SceneUploads : public host::SceneCapture
{
public:
  // The block of the latest upload, which there must be; all zeros, and a test failure, when
  // there is none.
  Scene expectLast() const
  {
    const std::optional<Scene> scene = latest();
    EXPECT_TRUE(scene.has_value()) << "no scene block was uploaded";
    return scene.value_or(Scene{});
  }
};
