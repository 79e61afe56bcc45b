/*
 * Reads the host's state from the context on construction and writes the same values back on
 * destruction. The slots read, such as vertex buffer 0 and the pixel stage's slot 0, must cover
 * what submit changes; state bound there but not listed here would leak into the host's rendering.
 */
#include "render/Pipeline.h"

#include "render/Release.h"

namespace render
{
Pipeline::Pipeline(ID3D11DeviceContext* context) : context(context)
{
  // The Get calls add a reference to each object they return, so it outlives being unbound during
  // the frame.
  context->VSGetShader(&vertexShader, nullptr, nullptr);
  context->PSGetShader(&pixelShader, nullptr, nullptr);
  context->IAGetInputLayout(&inputLayout);
  context->IAGetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
  context->IAGetPrimitiveTopology(&topology);
  context->OMGetBlendState(&blendState, blendFactor, &sampleMask);
  context->OMGetDepthStencilState(&depthStencilState, &stencilRef);
  context->RSGetState(&rasterizerState);
  // viewportCount goes in as the array's capacity and comes back as the number bound.
  context->RSGetViewports(&viewportCount, viewports);
  context->PSGetConstantBuffers(0, 1, &constantBuffer);
  context->PSGetShaderResources(0, 1, &shaderResource);
  context->PSGetSamplers(0, 1, &sampler);
}

Pipeline::~Pipeline()
{
  context->VSSetShader(vertexShader, nullptr, 0);
  context->PSSetShader(pixelShader, nullptr, 0);
  context->IASetInputLayout(inputLayout);
  context->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
  context->IASetPrimitiveTopology(topology);
  context->OMSetBlendState(blendState, blendFactor, sampleMask);
  context->OMSetDepthStencilState(depthStencilState, stencilRef);
  context->RSSetState(rasterizerState);
  context->RSSetViewports(viewportCount, viewports);
  context->PSSetConstantBuffers(0, 1, &constantBuffer);
  context->PSSetShaderResources(0, 1, &shaderResource);
  context->PSSetSamplers(0, 1, &sampler);

  // The context holds its own references once the objects are bound again, so the snapshot's can
  // go.
  release(vertexShader);
  release(pixelShader);
  release(inputLayout);
  release(vertexBuffer);
  release(blendState);
  release(depthStencilState);
  release(rasterizerState);
  release(constantBuffer);
  release(shaderResource);
  release(sampler);
}

} // namespace render
