#include "OrvaneVisuals.h"

#ifndef _WIN32
#include <algorithm>
#include <vector>

#include <d3dgl/attach.h>

#include "shaders/Scene.h"
#include "visuals/PresetNames.h"
#endif

// Kodi's OpenGL renderer (Linux) hands a visualization no Direct3D device, only its own GL context,
// current on the calling thread: the GL layer gives a device context drawing through that.
bool OrvaneVisuals::attachToKodisGlContext()
{
#ifdef _WIN32
  return false;
#else
  std::string why;
  context = d3dgl::attachToCurrentGlContext(why);
  if (!context)
  {
    kodi::Log(ADDON_LOG_ERROR, "Orvane-Visuals: cannot draw through Kodi's OpenGL context: %s", why.c_str());
    return false;
  }
  contextOwned = true;
  return true;
#endif
}

// The GL layer builds each pixel program variant (one per preset, one per cross-fade between two
// scenes) on a thread of its own, so that Kodi's render thread never waits for one; it is asked
// for all of them here, ahead of the frames that will need them: the active preset first, then the
// presets and cross-fades nearest it, which the next and previous preset calls reach first.
void OrvaneVisuals::prepareVariants()
{
#ifndef _WIN32
  constexpr int presets = visuals::presetCount;
  const int active = activePreset.load();
  const auto distance = [&](int preset)
  {
    const int steps = (preset - active + presets) % presets;
    return std::min(steps, presets - steps);
  };
  struct Wanted
  {
    int current;
    int previous;
    int rank;
  };
  std::vector<Wanted> wanted;
  for (int current = 0; current < presets; ++current)
  {
    wanted.push_back({current, current, 2 * distance(current)});
    // Only a change between two scenes cross-fades.
    for (int previous = 1; current != 0 && previous < presets; ++previous)
      if (previous != current)
        wanted.push_back({current, previous, distance(current) + distance(previous) + 1});
  }
  std::stable_sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.rank < b.rank; });

  std::vector<std::vector<unsigned char>> scenes;
  for (const Wanted& w : wanted)
  {
    visuals::SceneState state;
    state.currentMode = w.current;
    state.previousMode = w.previous;
    state.transitionMix = w.current == w.previous ? 1.0f : 0.5f;
    std::vector<unsigned char> block(sizeof(Scene));
    writeScene(block.data(), state, X(), Y(), Width(), Height());
    scenes.push_back(std::move(block));
  }
  d3dgl::prepareProgramVariants(vertexShader, pixelShader, scenes);
#endif
}
