/*
 * Advances the scene by one frame and draws it. Band levels and a pending audio restart are taken
 * under audioMutex; the rest runs outside it. The scene must advance before buildFrame, which
 * reads its mode and smoothed levels and calls line for each ribbon. The resulting vertices and
 * ranges are what submit draws.
 */
#include "OrvaneVisuals.h"

#include "geometry/Frame.h"
#include "geometry/Ribbon.h"

void OrvaneVisuals::Render()
{
  const DrawingArea area = {X(), Y(), Width(), Height()};
  if (!context || !vertexBuffer || area.width <= 0 || area.height <= 0)
    return;

  float levels[3];
  std::chrono::steady_clock::time_point now;
  {
    std::lock_guard<std::mutex> lock(audioMutex);
    if (audioRestartPending)
    {
      scene.clearAudio();
      lastFrameTime = audioRestartTime;
      audioRestartPending = false;
    }
    now = std::chrono::steady_clock::now();
    for (int band = 0; band < 3; ++band)
      levels[band] = analyser.bandLevels[band];
  }
  const float dt = visuals::clampedDelta(lastFrameTime, now);
  lastFrameTime = now;
  // The stored preset goes straight to the scene, with no wait for program variants.
  scene.advance(dt, levels, activePreset.load());

  geometry::buildFrame(vertices, ranges, scene.currentMode, scene.smoothedLevels, area.width, area.height,
                       [this, &area](int index, float level, const float(&colour)[3], float alpha)
                       { line(index, level, colour, alpha, area); });
  if (vertices.size() > geometry::vertexBudget)
    return;

  submit(area);
}

void OrvaneVisuals::line(int index, float level, const float (&colour)[3], float alpha, const DrawingArea& area)
{
  geometry::appendRibbon(vertices, ranges, index, level, colour, alpha, area.width, area.height, scene.elapsedSeconds);
}
