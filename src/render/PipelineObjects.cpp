/*
 * Defines the fixed descriptions from which the device objects are created. The vertex layout and
 * buffer sizes derive from Vertex and Scene, so a change to either record has to be matched here
 * and in the shader.
 */
#include "render/PipelineObjects.h"

#include "geometry/Vertex.h"
#include "shaders/Scene.h"

namespace render
{

// The offsets 0, 8 and 24 are those of pos, color and distance in Vertex; the semantic names must
// match the vertex program's inputs.
const D3D11_INPUT_ELEMENT_DESC vertexElements[3] = {
  {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
  {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
  {"TEXCOORD", 0, DXGI_FORMAT_R32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

// Room for 160000 vertices of 28 bytes, 4480000 bytes in all. Dynamic usage with processor write
// access is what allows the discarding Map in submit.
const D3D11_BUFFER_DESC vertexBufferDesc = {static_cast<UINT>(geometry::vertexBudget * sizeof(Vertex)),
                                            D3D11_USAGE_DYNAMIC,
                                            D3D11_BIND_VERTEX_BUFFER,
                                            D3D11_CPU_ACCESS_WRITE,
                                            0,
                                            0};

// Direct3D wants constant buffers in multiples of 16 bytes; 560 is 35 times 16.
const D3D11_BUFFER_DESC sceneBufferDesc = {
  sizeof(Scene), D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};

// Clamping stops linear filtering at the emblem's border from blending in the opposite edge.
const D3D11_SAMPLER_DESC samplerDesc = {D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                        D3D11_TEXTURE_ADDRESS_CLAMP,
                                        D3D11_TEXTURE_ADDRESS_CLAMP,
                                        D3D11_TEXTURE_ADDRESS_CLAMP,
                                        0.0f,
                                        0,
                                        static_cast<D3D11_COMPARISON_FUNC>(0),
                                        {0.0f, 0.0f, 0.0f, 0.0f},
                                        0.0f,
                                        D3D11_FLOAT32_MAX};

// Straight alpha over what lies below; targets 1 to 7 are unused (no independent blend).
const D3D11_BLEND_DESC blendDesc = {
  FALSE,
  FALSE,
  {{TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE,
    D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL}}};

// Without culling, triangles show whichever way they wind. The scissor test is off, so the host's
// scissor rectangles have no effect and need no saving.
const D3D11_RASTERIZER_DESC rasterizerDesc = {
  D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0.0f, 0.0f, TRUE, FALSE, FALSE, FALSE};

// Depth and stencil are neither tested nor written.
const D3D11_DEPTH_STENCIL_DESC depthStencilDesc = {};

} // namespace render
