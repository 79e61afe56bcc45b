// Descriptors of the pipeline objects Init creates: input layout, buffers and states.
#pragma once

#include <d3d11.h>

namespace render
{

extern const D3D11_INPUT_ELEMENT_DESC vertexElements[3];
constexpr UINT vertexElementCount = 3;

extern const D3D11_BUFFER_DESC vertexBufferDesc;
extern const D3D11_BUFFER_DESC sceneBufferDesc;
extern const D3D11_SAMPLER_DESC samplerDesc;
extern const D3D11_BLEND_DESC blendDesc;
extern const D3D11_RASTERIZER_DESC rasterizerDesc;
extern const D3D11_DEPTH_STENCIL_DESC depthStencilDesc;

} // namespace render
