// The frame: Render with the line builder it calls and the submission of what it built.
#include <cstring>

#include "OrvaneVisuals.h"
#include "geometry/Frame.h"
#include "geometry/Ribbon.h"
#include "render/Pipeline.h"
#include "shaders/Scene.h"

// Takes what the audio thread shares in one short locked step, then advances the scene and builds
// and submits the vertices without the lock, so AudioData does not wait for drawing.
void OrvaneVisuals::Render()
{
  const DrawingArea area = {X(), Y(), Width(), Height()};
  // An empty area has to stop here, since toClip divides by the width and height.
  if (!context || !vertexBuffer || area.width <= 0 || area.height <= 0)
    return;

  float levels[3];
  std::chrono::steady_clock::time_point now;
  {
    std::lock_guard<std::mutex> lock(audioMutex);
    if (audioRestartPending)
    {
      scene.clearAudio();
      // The next delta then counts from the start of the stream, not from the last frame of the
      // old one.
      lastFrameTime = audioRestartTime;
      audioRestartPending = false;
    }
    // Read under the lock, so a restart time stored by AudioStart cannot lie after it.
    now = std::chrono::steady_clock::now();
    for (int band = 0; band < 3; ++band)
      levels[band] = analyser.bandLevels[band];
  }
  const float dt = visuals::clampedDelta(lastFrameTime, now);
  lastFrameTime = now;
  // While a preset's variants are still being built, presetToShow returns the current mode, so the
  // scene sees no change yet.
  scene.advance(dt, levels, presetToShow(activePreset.load()));

  geometry::buildFrame(vertices, ranges, scene.currentMode, scene.smoothedLevels, area.width, area.height,
                       [this, &area](int index, float level, const float(&colour)[3], float alpha)
                       { line(index, level, colour, alpha, area); });
  // At width 1920 a mode 0 frame holds 6 quad vertices and four ribbons of 2 * 1921, 15374 in all.
  // A stream over the budget is dropped whole, before the copy in submit.
  if (vertices.size() > geometry::vertexBudget)
    return;

  submit(area);
}

void OrvaneVisuals::line(int index, float level, const float (&colour)[3], float alpha, const DrawingArea& area)
{
  geometry::appendRibbon(vertices, ranges, index, level, colour, alpha, area.width, area.height, scene.elapsedSeconds);
}

// An Init that stopped part way leaves the frame path open (the guard needs only the context
// and the vertex buffer); such a frame draws nothing rather than bind a missing object.
bool OrvaneVisuals::pipelineComplete() const
{
  return vertexShader && pixelShader && inputLayout && vertexBuffer && sceneBuffer && emblemView && samplerState &&
         blendState && rasterizerState && depthStencilState;
}

// Both buffers are filled before any state is bound, so a failed Map leaves the pipeline
// untouched.
void OrvaneVisuals::submit(const DrawingArea& area)
{
  if (!pipelineComplete())
    return;

  D3D11_MAPPED_SUBRESOURCE mapped;
  // Discarding makes the old contents undefined, so the stream is written anew from its first
  // vertex.
  if (FAILED(context->Map(vertexBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
    return;
  std::memcpy(mapped.pData, vertices.data(), vertices.size() * sizeof(Vertex));
  context->Unmap(vertexBuffer, 0);

  if (FAILED(context->Map(sceneBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
    return;
  writeScene(mapped.pData, scene, area.x, area.y, area.width, area.height);
  context->Unmap(sceneBuffer, 0);

  // Constructed before the first state call, so it meets the pipeline as the caller left it.
  const render::Pipeline saved(context);

  const D3D11_VIEWPORT viewport = {static_cast<float>(area.x),
                                   static_cast<float>(area.y),
                                   static_cast<float>(area.width),
                                   static_cast<float>(area.height),
                                   0.0f,
                                   1.0f};
  context->RSSetViewports(1, &viewport);
  context->RSSetState(rasterizerState);
  context->OMSetBlendState(blendState, nullptr, 0xffffffff);
  context->OMSetDepthStencilState(depthStencilState, 0);
  context->VSSetShader(vertexShader, nullptr, 0);
  context->PSSetShader(pixelShader, nullptr, 0);
  context->IASetInputLayout(inputLayout);
  context->PSSetConstantBuffers(0, 1, &sceneBuffer);
  context->PSSetShaderResources(0, 1, &emblemView);
  context->PSSetSamplers(0, 1, &samplerState);
  const UINT stride = sizeof(Vertex);
  const UINT offset = 0;
  context->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);

  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  // The quad is the first six vertices; in modes other than 0 ranges is empty and this is the only
  // draw.
  context->Draw(6, 0);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  // One draw per ribbon keeps the strips from joining, and their order puts the zero line on top.
  for (const Range& range : ranges)
    context->Draw(range.count, range.first);
}
