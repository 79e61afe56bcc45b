// The processor-side image of the pixel program's constant block `cbuffer Scene : register(b0)`.
#pragma once

#include "visuals/SceneState.h"

#include <cstddef>

struct Scene
{
  float screen[4];     // width, height, scene clock, current mode
  float audio[4];      // smoothed bass, mids, treble, transient
  float transition[4]; // previous mode, cross-fade mix, drawing area x, y
  float memory[visuals::memoryEntries][4];
};
static_assert(sizeof(Scene) == 560, "Scene is 35 constant registers");
static_assert(offsetof(Scene, screen) == 0 && offsetof(Scene, audio) == 16 && offsetof(Scene, transition) == 32 &&
                offsetof(Scene, memory) == 48,
              "Scene offsets must match the shader's cbuffer");

// Fills all 560 bytes at `destination` (a discarding Map leaves the old contents undefined).
// x, y, width and height are the drawing area that the host handed over.
void writeScene(void* destination, const visuals::SceneState& state, int x, int y, int width, int height);
