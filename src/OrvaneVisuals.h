// The add-on object and its only visualization instance: owns the Direct3D objects, the
// analyser, the preset selection, the scene state and the per-frame vertex lists. Its methods
// are defined in OrvaneVisuals*.cpp, one file for each group below.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <d3d11.h>
#include <d3dcompiler.h>
#include <kodi/AddonBase.h>

#include "VisualizationBase.h"
#include "geometry/Vertex.h"
#include "visuals/Bands.h"
#include "visuals/SceneState.h"

// Where in Kodi's render target a frame is drawn, in pixels, as the kit reports it.
struct DrawingArea
{
  int x;
  int y;
  int width;
  int height;
};

class ATTR_DLL_LOCAL OrvaneVisuals : public kodi::addon::CAddonBase, public orvane::VisualizationBase
{
public:
  // OrvaneVisuals.cpp: the lifecycle.
  OrvaneVisuals();
  ~OrvaneVisuals() override;
  bool Init() override;
  void DeInit() override;

  // OrvaneVisualsPresets.cpp: the preset interface and the "preset" setting.
  ADDON_STATUS SetSetting(const std::string& settingName, const kodi::addon::CSettingValue& settingValue) override;
  bool GetPresets(std::vector<std::string>& presets) override;
  int GetActivePreset() override;
  bool LoadPreset(int select) override;
  bool NextPreset() override;
  bool PrevPreset() override;
  bool RandomPreset() override;
  bool IsLocked() override;
  bool LockPreset(bool lockUnlock) override;

  // OrvaneVisualsAudio.cpp: the audio stream.
  bool AudioStart(int channels, int samplesPerSec, int bitsPerSample) override;
  void AudioData(const float* audioData, size_t audioDataLength) override;

  // OrvaneVisualsRender.cpp: the frame.
  void Render() override;

private:
  // OrvaneVisuals.cpp: the steps of Init.
  bool attachToKodisGlContext();
  void prepareVariants();
  int presetToShow(int active);
  std::vector<unsigned char> sceneConstants(int current, int previous);
  bool compile(const char* entryPoint, const char* target, ID3DBlob*& code);
  bool loadEmblem();

  // OrvaneVisualsRender.cpp: the steps of Render.
  void line(int index, float level, const float (&colour)[3], float alpha, const DrawingArea& area);
  bool pipelineComplete() const;
  void submit(const DrawingArea& area);

  ID3D11DeviceContext* context = nullptr; // Kodi's, borrowed (never AddRef'd or released), unless contextOwned
  // Set when Kodi handed no device and `context` came from the GL layer instead (Linux): then the
  // add-on holds its one reference and releases it in DeInit.
  bool contextOwned = false;
  ID3D11Device* device = nullptr;
  ID3D11VertexShader* vertexShader = nullptr;
  ID3D11PixelShader* pixelShader = nullptr;
  ID3D11InputLayout* inputLayout = nullptr;
  ID3D11Buffer* vertexBuffer = nullptr;
  ID3D11BlendState* blendState = nullptr;
  ID3D11RasterizerState* rasterizerState = nullptr;
  ID3D11DepthStencilState* depthStencilState = nullptr;
  ID3D11Buffer* sceneBuffer = nullptr;
  ID3D11ShaderResourceView* emblemView = nullptr;
  ID3D11SamplerState* samplerState = nullptr;
  bool comInitialized = false;

  visuals::Bands analyser;
  std::mutex audioMutex;
  // A new stream's clearing of the scene state, left by AudioStart under audioMutex and
  // carried out by the next frame before it measures its delta, so a frame never runs
  // into a half-cleared state.
  bool audioRestartPending = false;
  std::chrono::steady_clock::time_point audioRestartTime;

  std::atomic<int> activePreset{0};
  std::atomic<bool> locked{false};

  visuals::SceneState scene;
  std::vector<Vertex> vertices;
  std::vector<Range> ranges;
  std::chrono::steady_clock::time_point lastFrameTime = std::chrono::steady_clock::now();
};
