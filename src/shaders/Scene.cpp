/*
 * Packs the scene state and drawing area into the layout of the shader's constant block,
 * assembling it locally before one copy to the destination.
 */
#include "shaders/Scene.h"

#include <cstring>

static_assert(sizeof(visuals::SceneState::levelMemory) == sizeof(Scene::memory),
              "the level memory is copied into the block byte for byte");

void writeScene(void* destination, const visuals::SceneState& state, int x, int y, int width, int height)
{
  // Starts uninitialised, so a field added to Scene must also be assigned here. The parts add up
  // to 48 bytes of vectors and 512 of level memory.
  Scene scene;
  scene.screen[0] = static_cast<float>(width);
  scene.screen[1] = static_cast<float>(height);
  scene.screen[2] = state.elapsedSeconds;
  scene.screen[3] = static_cast<float>(state.currentMode);
  scene.audio[0] = state.smoothedLevels[0];
  scene.audio[1] = state.smoothedLevels[1];
  scene.audio[2] = state.smoothedLevels[2];
  scene.audio[3] = state.transient;
  scene.transition[0] = static_cast<float>(state.previousMode);
  scene.transition[1] = state.transitionMix;
  scene.transition[2] = static_cast<float>(x);
  scene.transition[3] = static_cast<float>(y);
  std::memcpy(scene.memory, state.levelMemory, sizeof(scene.memory));
  // Mapped memory may be write-combined: write it once, front to back.
  std::memcpy(destination, &scene, sizeof(scene));
}
