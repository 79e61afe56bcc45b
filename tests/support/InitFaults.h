// Each call of Init that can fail, failing in turn, and what the steps before it have made by
// then (Init keeps it until DeInit).
#pragma once

struct InitFault
{
  const char* operation;
  int occurrence;
  bool logged;     // only a failed compilation is logged
  int shadersLeft; // vertex and pixel shader, input layout: all three are always attempted
  int buffersLeft;
  int viewsLeft;
};

inline constexpr InitFault initFaults[] = {
  {"D3DCompile", 1, true, 0, 0, 0},
  {"D3DCompile", 2, true, 0, 0, 0},
  {"CreateVertexShader", 1, false, 2, 0, 0},
  {"CreatePixelShader", 1, false, 2, 0, 0},
  {"CreateInputLayout", 1, false, 2, 0, 0},
  {"CreateBuffer", 1, false, 3, 0, 0},
  {"CreateBuffer", 2, false, 3, 1, 0},
  {"CoCreateInstance", 1, false, 3, 2, 0},
  {"CreateTexture2D", 1, false, 3, 2, 0},
  {"CreateShaderResourceView", 1, false, 3, 2, 0},
  {"CreateSamplerState", 1, false, 3, 2, 1},
  {"CreateBlendState", 1, false, 3, 2, 1},
  {"CreateRasterizerState", 1, false, 3, 2, 1},
  {"CreateDepthStencilState", 1, false, 3, 2, 1},
};
