// The add-on's lifecycle: construction, Init with the steps it calls (the device context on
// Linux and the variants asked for ahead there, compile, loadEmblem), DeInit, destruction, and the library's entry points.
#include <objbase.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "OrvaneVisuals.h"
#include "render/ImageFile.h"
#include "render/PipelineObjects.h"
#include "render/Release.h"
#include "shaders/Scene.h"
#include "shaders/ShaderText.h"
#include "visuals/PresetNames.h"

#ifndef _WIN32
#include <d3dgl/attach.h>
#endif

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
// here, ahead of the frames that will need them, for the active preset and the changes one step
// from it (next and previous, and back), about as many as the layer keeps. The rest are built when
// a change asks for them (presetToShow): asked for all ahead, the builder took a share of the
// processor from Kodi's drawing for minutes and built most of them only to drop them again.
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
  constexpr int oneStepAway = 2;
  std::vector<Wanted> wanted;
  const auto want = [&](int current, int previous, int rank)
  {
    if (rank <= oneStepAway)
      wanted.push_back({current, previous, rank});
  };
  for (int current = 0; current < presets; ++current)
  {
    want(current, current, 2 * distance(current));
    // Only a change between two scenes cross-fades.
    for (int previous = 1; current != 0 && previous < presets; ++previous)
      if (previous != current)
        want(current, previous, distance(current) + distance(previous) + 1);
  }
  std::stable_sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.rank < b.rank; });

  std::vector<std::vector<unsigned char>> scenes;
  for (const Wanted& w : wanted)
    scenes.push_back(sceneConstants(w.current, w.previous));
  d3dgl::prepareProgramVariants(vertexShader, pixelShader, scenes);
#endif
}

// A change waits until the GL layer has the variants of its cross-fade and of the preset it ends
// on, and Kodi's frames go on with the preset shown meanwhile. So the fade plays in full from its
// first step, and the builder is not at work beside it: the fade draws two scenes, the heaviest of
// all frames, and with the builder holding one of the two processors such a frame took up to twice
// as long. Started at once instead, a fade whose variant came late was over before it was seen.
int OrvaneVisuals::presetToShow(int active)
{
#ifndef _WIN32
  if (active != scene.currentMode &&
      !d3dgl::programVariantsReady(vertexShader, pixelShader,
                                   {sceneConstants(active, scene.currentMode), sceneConstants(active, active)}))
    return scene.currentMode;
#endif
  return active;
}

// The constant block of a frame showing `current`, halfway through the cross-fade from `previous`
// when the two differ.
std::vector<unsigned char> OrvaneVisuals::sceneConstants(int current, int previous)
{
  visuals::SceneState state;
  state.currentMode = current;
  state.previousMode = previous;
  state.transitionMix = current == previous ? 1.0f : 0.5f;
  std::vector<unsigned char> block(sizeof(Scene));
  writeScene(block.data(), state, X(), Y(), Width(), Height());
  return block;
}

bool OrvaneVisuals::compile(const char* entryPoint, const char* target, ID3DBlob*& code)
{
  std::string source(shaders::sceneText, shaders::sceneTextSize);
  source.append(shaders::programText, shaders::programTextSize);

  ID3DBlob* messages = nullptr;
  const HRESULT result = D3DCompile(source.data(), source.size(), "Orvane-Visuals", nullptr, nullptr, entryPoint,
                                    target, D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &messages);
  if (FAILED(result))
  {
    kodi::Log(ADDON_LOG_ERROR, "Orvane-Visuals: shader compilation failed (%lx)",
              static_cast<unsigned long>(static_cast<std::uint32_t>(result)));
    // Bounded by the blob's size: not every compiler zero-terminates its messages.
    if (messages)
      kodi::Log(ADDON_LOG_ERROR, "%.*s", static_cast<int>(messages->GetBufferSize()),
                static_cast<const char*>(messages->GetBufferPointer()));
  }
  if (messages)
    messages->Release();
  return SUCCEEDED(result);
}

bool OrvaneVisuals::loadEmblem()
{
  comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));

  const render::DecodedImage image = render::decodeImageFile(kodi::addon::GetAddonPath("resources/icon.png"));
  if (!image.decoded())
    return false;

  D3D11_TEXTURE2D_DESC desc = {};
  desc.Width = image.width;
  desc.Height = image.height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.SampleDesc.Quality = 0;
  desc.Usage = D3D11_USAGE_IMMUTABLE;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  const D3D11_SUBRESOURCE_DATA initial = {image.rgba.data(), image.width * 4, 0};
  ID3D11Texture2D* texture = nullptr;
  if (FAILED(device->CreateTexture2D(&desc, &initial, &texture)))
    return false;

  // The view holds the texture's only lasting reference.
  const bool viewed = SUCCEEDED(device->CreateShaderResourceView(texture, nullptr, &emblemView));
  release(texture);
  return viewed;
}

ADDONCREATOR(OrvaneVisuals)
