// Snapshot of the host's pipeline state that a frame changes, restored when it goes out of scope.
#pragma once

#include <d3d11.h>

namespace render
{

// Holds one reference to each captured object from constructor to destructor, so an instance must
// be a local that outlives the draw calls. A null member means that nothing was bound, and
// restoring it unbinds the slot again.
class Pipeline
{
public:
  explicit Pipeline(ID3D11DeviceContext* context);
  ~Pipeline();
  // A copy would release the same references twice.
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

private:
  ID3D11DeviceContext* context; // borrowed
  ID3D11VertexShader* vertexShader = nullptr;
  ID3D11PixelShader* pixelShader = nullptr;
  ID3D11InputLayout* inputLayout = nullptr;
  ID3D11Buffer* vertexBuffer = nullptr;
  ID3D11BlendState* blendState = nullptr;
  ID3D11RasterizerState* rasterizerState = nullptr;
  ID3D11DepthStencilState* depthStencilState = nullptr;
  ID3D11Buffer* constantBuffer = nullptr;
  ID3D11ShaderResourceView* shaderResource = nullptr;
  ID3D11SamplerState* sampler = nullptr;
  UINT stride = 0;
  UINT offset = 0;
  UINT sampleMask = 0;
  UINT stencilRef = 0;
  // Must start at the capacity of viewports, since RSGetViewports reads it as the limit.
  UINT viewportCount = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
  FLOAT blendFactor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  D3D11_PRIMITIVE_TOPOLOGY topology;
  D3D11_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
};

} // namespace render
