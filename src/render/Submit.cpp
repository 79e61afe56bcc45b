/*
 * Sends one prepared frame to the GPU: vertices and scene block are uploaded, the host's state is
 * saved, this add-on's own is bound, and the quad and ribbons are drawn. Both uploads come before
 * any state change, so a failed Map just drops the frame.
 */
#include <cstring>

#include "OrvaneVisuals.h"
#include "render/Pipeline.h"
#include "shaders/Scene.h"

// An Init that stopped part way leaves the frame path open (the guard needs only the context
// and the vertex buffer); such a frame draws nothing rather than bind a missing object.
bool OrvaneVisuals::pipelineComplete() const
{
  return vertexShader && pixelShader && inputLayout && vertexBuffer && sceneBuffer && emblemView && samplerState &&
         blendState && rasterizerState && depthStencilState;
}

void OrvaneVisuals::submit(const DrawingArea& area)
{
  if (!pipelineComplete())
    return;

  D3D11_MAPPED_SUBRESOURCE mapped;
  // Discarding yields fresh memory, so the processor need not wait while the GPU still reads the
  // previous frame.
  if (FAILED(context->Map(vertexBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
    return;
  // The buffer holds geometry::vertexBudget vertices, so the vector must not be longer than that.
  std::memcpy(mapped.pData, vertices.data(), vertices.size() * sizeof(Vertex));
  context->Unmap(vertexBuffer, 0);

  if (FAILED(context->Map(sceneBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
    return;
  writeScene(mapped.pData, scene, area.x, area.y, area.width, area.height);
  context->Unmap(sceneBuffer, 0);

  // Has to be a named local: its destructor restores the host's state when submit returns, after
  // the last draw.
  const render::Pipeline saved(context);

  // Maps clip space -1 to 1 onto the drawing area alone, leaving the rest of the target untouched.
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

  // The first six vertices form the quad as two triangles. It goes first because the ribbons are
  // blended over it.
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  context->Draw(6, 0);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  for (const Range& range : ranges)
    context->Draw(range.count, range.first);
}
