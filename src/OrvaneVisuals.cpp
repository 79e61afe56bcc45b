#include "OrvaneVisuals.h"

#include <objbase.h>

#include "render/PipelineObjects.h"
#include "render/Release.h"
#include "visuals/PresetNames.h"

using render::release;

OrvaneVisuals::OrvaneVisuals() = default;

OrvaneVisuals::~OrvaneVisuals()
{
  DeInit();
}

bool OrvaneVisuals::Init()
{
  context = static_cast<ID3D11DeviceContext*>(Device());
  if (!context && !attachToKodisGlContext())
    return false;

  context->GetDevice(&device);

  const int persisted = kodi::addon::GetSettingInt("preset", 0);
  if (visuals::validPreset(persisted))
    activePreset.exchange(persisted);
  scene.currentMode = activePreset.load();
  scene.previousMode = scene.currentMode;

  ID3DBlob* vertexCode = nullptr;
  ID3DBlob* pixelCode = nullptr;
  const bool compiled = compile("vs", "vs_4_0", vertexCode) && compile("ps", "ps_4_0", pixelCode);
  if (!compiled)
  {
    release(vertexCode);
    release(pixelCode);
    return false;
  }

  const HRESULT vertexShaderResult =
    device->CreateVertexShader(vertexCode->GetBufferPointer(), vertexCode->GetBufferSize(), nullptr, &vertexShader);
  const HRESULT pixelShaderResult =
    device->CreatePixelShader(pixelCode->GetBufferPointer(), pixelCode->GetBufferSize(), nullptr, &pixelShader);
  const HRESULT inputLayoutResult =
    device->CreateInputLayout(render::vertexElements, render::vertexElementCount, vertexCode->GetBufferPointer(),
                              vertexCode->GetBufferSize(), &inputLayout);
  release(vertexCode);
  release(pixelCode);
  if (FAILED(vertexShaderResult) || FAILED(pixelShaderResult) || FAILED(inputLayoutResult))
    return false;

  if (FAILED(device->CreateBuffer(&render::vertexBufferDesc, nullptr, &vertexBuffer)))
    return false;
  if (FAILED(device->CreateBuffer(&render::sceneBufferDesc, nullptr, &sceneBuffer)))
    return false;

  if (!loadEmblem())
    return false;

  if (FAILED(device->CreateSamplerState(&render::samplerDesc, &samplerState)))
    return false;
  if (FAILED(device->CreateBlendState(&render::blendDesc, &blendState)))
    return false;
  if (FAILED(device->CreateRasterizerState(&render::rasterizerDesc, &rasterizerState)))
    return false;
  if (FAILED(device->CreateDepthStencilState(&render::depthStencilDesc, &depthStencilState)))
    return false;

  vertices.reserve(geometry::vertexBudget);
  ranges.reserve(geometry::reservedRanges);

  if (contextOwned)
    prepareVariants();

  kodi::Log(ADDON_LOG_INFO, "Orvane-Visuals: native Direct3D renderer initialized at %dx%d", Width(), Height());
  return true;
}

void OrvaneVisuals::DeInit()
{
  release(sceneBuffer);
  release(emblemView);
  release(samplerState);
  release(vertexBuffer);
  release(inputLayout);
  release(vertexShader);
  release(pixelShader);
  release(blendState);
  release(rasterizerState);
  release(depthStencilState);
  release(device);
  if (contextOwned)
  {
    context->Release();
    contextOwned = false;
  }
  context = nullptr;
  if (comInitialized)
  {
    CoUninitialize();
    comInitialized = false;
  }
}

ADDONCREATOR(OrvaneVisuals)
