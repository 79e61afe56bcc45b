// Init (compilation and object creation); a frame's processor-side submission, on a Direct3D device
// of the host's and through Kodi's own OpenGL context as on Linux; whole frames at 1280x720 and
// 1920x1080 with the GPU's drawing and the read-back timed apart; and the first draw of a pixel
// program variant that the process has not built before.
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include <d3dcompiler.h>

#include "KodiHost.h"
#include "RenderTarget.h"
#include "shaders/Scene.h"
#include "standin/testing.h"
#include "support/KodiGl.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Scene 7 stands for a cross-fade between presets 2 and 5, in progress at every frame.
constexpr int crossFade = 7;

struct Loaded
{
  Loaded(int preset, int width, int height) : target(width, height), host(ORVANE_ADDON_DIR)
  {
    host.settings["preset"] = preset;
    host::InstanceProperties properties;
    properties.device = target.context();
    properties.width = width;
    properties.height = height;
    host.create(properties);
  }
  host::RenderTarget target;
  host::KodiHost host;
};

void Init(benchmark::State& run)
{
  Loaded loaded(1, 1, 1);
  for (auto _ : run)
  {
    if (!loaded.host.start(2, 44100, 16))
      run.SkipWithError("Init failed");
    loaded.host.stop();
  }
}
BENCHMARK(Init)->Unit(benchmark::kMillisecond);

// The processor time of the render call (geometry, uploads and every Direct3D call) in an area
// 1920 pixels wide, and in a 1x1 area where the rasterizer has next to nothing to do; the GPU
// finishes each frame outside the timing. llvmpipe shades and bins the vertices on the calling
// thread, inside the draw calls.
void Submission(benchmark::State& run)
{
  const int preset = static_cast<int>(run.range(0));
  Loaded loaded(preset, static_cast<int>(run.range(1)), static_cast<int>(run.range(2)));
  if (!loaded.host.start(2, 44100, 16))
    run.SkipWithError("Init failed");
  loaded.host.render();
  for (auto _ : run)
  {
    loaded.host.render();
    run.PauseTiming();
    standin::finishGpuWork(loaded.target.context());
    run.ResumeTiming();
  }
  loaded.host.stop();
}
// A fixed count: the untimed drawing of each 1920x1080 frame would otherwise run for minutes.
BENCHMARK(Submission)
  ->ArgNames({"preset", "width", "height"})
  ->Args({0, 1920, 1080})
  ->Args({0, 1, 1})
  ->Iterations(200)
  ->Unit(benchmark::kMicrosecond);

// The same frame through Kodi's own OpenGL context, in a 1x1 area: Kodi's GL state is saved and put
// back around each draw here, which is the difference to Submission at 1x1.
void SubmissionInKodisGlContext(benchmark::State& run)
{
  kodigl::Context kodi(kodigl::Profile::compatibility, kodigl::Framebuffer::object, 1, 1);
  host::KodiHost host(ORVANE_ADDON_DIR);
  host.settings["preset"] = static_cast<int>(run.range(0));
  host::InstanceProperties properties; // no device, as Kodi on Linux
  properties.width = 1;
  properties.height = 1;
  host.create(properties);
  if (!host.start(2, 44100, 16))
    run.SkipWithError("Init failed");
  host.render();
  for (auto _ : run)
    host.render();
  host.stop();
  host.destroy();
}
BENCHMARK(SubmissionInKodisGlContext)->Arg(0)->Arg(3)->ArgName("preset")->Unit(benchmark::kMicrosecond);

// A whole frame in wall time: the render call with the GPU's drawing ("draw_ms"), then the
// read-back of the target ("read_ms").
void Frame(benchmark::State& run)
{
  const int width = static_cast<int>(run.range(0));
  const int height = static_cast<int>(run.range(1));
  const int scene = static_cast<int>(run.range(2));
  Loaded loaded(scene == crossFade ? 2 : scene, width, height);
  if (!loaded.host.start(2, 44100, 16))
    run.SkipWithError("Init failed");
  bool toFive = true;
  auto drawFrame = [&] {
    if (scene == crossFade)
    {
      loaded.host.loadPreset(toFive ? 5 : 2);
      toFive = !toFive;
    }
    loaded.host.render();
    standin::finishGpuWork(loaded.target.context());
  };
  // The program variants of this scene are built before timing starts.
  for (int i = 0; i < 3; ++i)
    drawFrame();

  Clock::duration drawing{};
  Clock::duration reading{};
  for (auto _ : run)
  {
    const Clock::time_point begun = Clock::now();
    drawFrame();
    const Clock::time_point drawn = Clock::now();
    benchmark::DoNotOptimize(loaded.target.read());
    reading += Clock::now() - drawn;
    drawing += drawn - begun;
  }
  auto milliseconds = [](Clock::duration total) {
    return benchmark::Counter(std::chrono::duration<double, std::milli>(total).count(),
                              benchmark::Counter::kAvgIterations);
  };
  run.counters["draw_ms"] = milliseconds(drawing);
  run.counters["read_ms"] = milliseconds(reading);
  loaded.host.stop();
}
BENCHMARK(Frame)
  ->ArgNames({"width", "height", "scene"})
  ->ArgsProduct({{1280}, {720}, {0, 1, 2, 3, 4, 5, 6, crossFade}})
  ->ArgsProduct({{1920}, {1080}, {0, 1, 2, 3, 4, 5, 6, crossFade}})
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();

std::string sourceFile(const char* name)
{
  std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/src/shaders/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

template <class T>
void release(T*& object)
{
  if (object)
    object->Release();
  object = nullptr;
}

// The add-on's programs drawing its full-area quad with the scene constants of a preset.
class Programs
{
public:
  Programs(host::RenderTarget& target, const std::string& source, int preset) : target(target)
  {
    ID3DBlob* vertexCode = compile(source, "vs", "vs_4_0");
    ID3DBlob* pixelCode = compile(source, "ps", "ps_4_0");
    ID3D11Device* device = target.device();
    if (vertexCode && pixelCode)
    {
      device->CreateVertexShader(vertexCode->GetBufferPointer(), vertexCode->GetBufferSize(), nullptr, &vertexShader);
      device->CreatePixelShader(pixelCode->GetBufferPointer(), pixelCode->GetBufferSize(), nullptr, &pixelShader);
      const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0}};
      device->CreateInputLayout(elements, 3, vertexCode->GetBufferPointer(), vertexCode->GetBufferSize(), &layout);
    }
    release(vertexCode);
    release(pixelCode);

    // Two triangles over the whole area; a distance of -1000 marks the quad.
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    const int order[6] = {0, 1, 2, 2, 1, 3};
    float vertices[6][7] = {}; // position, colour, distance
    for (int i = 0; i < 6; ++i)
    {
      vertices[i][0] = corners[order[i]][0];
      vertices[i][1] = corners[order[i]][1];
      vertices[i][5] = 1.0f;
      vertices[i][6] = -1000.0f;
    }
    const D3D11_BUFFER_DESC vertexDesc{sizeof vertices, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA vertexData{vertices, 0, 0};
    device->CreateBuffer(&vertexDesc, &vertexData, &quad);

    visuals::SceneState state;
    state.currentMode = preset;
    state.elapsedSeconds = 3.0f;
    Scene scene;
    writeScene(&scene, state, 0, 0, target.width(), target.height());
    const D3D11_BUFFER_DESC sceneDesc{sizeof scene, D3D11_USAGE_IMMUTABLE, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA sceneData{&scene, 0, 0};
    device->CreateBuffer(&sceneDesc, &sceneData, &constants);
  }
  ~Programs()
  {
    target.context()->ClearState();
    target.bind();
    release(constants);
    release(quad);
    release(layout);
    release(pixelShader);
    release(vertexShader);
  }
  bool complete() const { return vertexShader && pixelShader && layout && quad && constants; }

  void draw()
  {
    ID3D11DeviceContext* context = target.context();
    context->VSSetShader(vertexShader, nullptr, 0);
    context->PSSetShader(pixelShader, nullptr, 0);
    context->IASetInputLayout(layout);
    const UINT stride = 7 * sizeof(float);
    const UINT offset = 0;
    context->IASetVertexBuffers(0, 1, &quad, &stride, &offset);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->PSSetConstantBuffers(0, 1, &constants);
    context->Draw(6, 0);
    standin::finishGpuWork(context);
  }

private:
  static ID3DBlob* compile(const std::string& source, const char* entry, const char* profile)
  {
    ID3DBlob* code = nullptr;
    D3DCompile(source.data(), source.size(), "bench", nullptr, nullptr, entry, profile, 0, 0, &code, nullptr);
    return code;
  }

  host::RenderTarget& target;
  ID3D11VertexShader* vertexShader = nullptr;
  ID3D11PixelShader* pixelShader = nullptr;
  ID3D11InputLayout* layout = nullptr;
  ID3D11Buffer* quad = nullptr;
  ID3D11Buffer* constants = nullptr;
};

// The first draw of a preset's variant of the add-on's pixel program on a small target, the
// variant's making (folding, translation, GL compile and link) included. Each iteration draws
// programs of its own, with the background tone altered so that no variant is seen twice;
// "again_ms" is the next draw of the same variant.
void FirstDrawOfAVariant(benchmark::State& run)
{
  const std::string source = sourceFile("scenes.hlsl") + sourceFile("programs.hlsl");
  const std::string tone = "float3(0.012, 0.018, 0.032)";
  const std::size_t toneAt = source.find(tone);
  if (toneAt == std::string::npos)
    run.SkipWithError("the background tone is not in the source");
  host::RenderTarget target(64, 64);
  static int salt = 0;
  std::optional<Programs> programs;
  Clock::duration again{};
  for (auto _ : run)
  {
    run.PauseTiming();
    programs.reset();
    std::string salted = source;
    salted.replace(toneAt, tone.size(), "float3(0.012, 0.018, 0.032 + " + std::to_string(++salt) + "e-6)");
    programs.emplace(target, salted, static_cast<int>(run.range(0)));
    if (!programs->complete())
      run.SkipWithError("the programs were not made");
    run.ResumeTiming();

    programs->draw();

    run.PauseTiming();
    const Clock::time_point begun = Clock::now();
    programs->draw();
    again += Clock::now() - begun;
    run.ResumeTiming();
  }
  programs.reset();
  run.counters["again_ms"] = benchmark::Counter(std::chrono::duration<double, std::milli>(again).count(),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(FirstDrawOfAVariant)
  ->Arg(0)
  ->Arg(1)
  ->Arg(3)
  ->ArgName("preset")
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
