// Init (compilation and object creation); a frame's processor-side submission, on a Direct3D device
// of the host's and through Kodi's own OpenGL context as on Linux; whole frames at 1280x720 and
// 1920x1080 with the GPU's drawing and the read-back timed apart; whole frames at 1280x720 drawn
// through Kodi's desktop OpenGL and OpenGL ES contexts side by side; and the first draw of a pixel
// program variant that the process has not built before.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include "KodiHost.h"
#include "RenderTarget.h"
#include "d3dgl/testing.h"
#include "support/KodiGl.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Scenes past the seven presets stand for a cross-fade in progress at every frame: 7 between
// presets 2 and 5, and 8 between Klangarchiv, the heaviest scene, and Liquid Emblem, one of the next
// heaviest. A cross-fade's frame shades both scenes, so scene 8 is about the longest frame a change
// can bring with nothing else running.
struct CrossFade
{
  int from;
  int to;
};
constexpr int presetScenes = 7;
constexpr CrossFade crossFades[] = {{2, 5}, {3, 2}};

// The scene arguments of the whole-frame benchmarks: the presets, then the cross-fades.
std::vector<std::int64_t> allScenes()
{
  std::vector<std::int64_t> scenes;
  for (int scene = 0; scene < presetScenes + static_cast<int>(std::size(crossFades)); ++scene)
    scenes.push_back(scene);
  return scenes;
}

int firstPreset(int scene)
{
  return scene < presetScenes ? scene : crossFades[scene - presetScenes].from;
}

// Before a frame of a cross-fade: a change to the other of its two presets, so that every frame
// starts one.
void keepFading(host::KodiHost& host, int scene, bool& towardsSecond)
{
  if (scene < presetScenes)
    return;
  const CrossFade& fade = crossFades[scene - presetScenes];
  host.loadPreset(towardsSecond ? fade.to : fade.from);
  towardsSecond = !towardsSecond;
}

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
    d3dgl::finishGpuWork(loaded.target.context());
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
  Loaded loaded(firstPreset(scene), width, height);
  if (!loaded.host.start(2, 44100, 16))
    run.SkipWithError("Init failed");
  bool towardsSecond = true;
  auto drawFrame = [&]
  {
    keepFading(loaded.host, scene, towardsSecond);
    loaded.host.render();
    d3dgl::finishGpuWork(loaded.target.context());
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
  auto milliseconds = [](Clock::duration total)
  {
    return benchmark::Counter(std::chrono::duration<double, std::milli>(total).count(),
                              benchmark::Counter::kAvgIterations);
  };
  run.counters["draw_ms"] = milliseconds(drawing);
  run.counters["read_ms"] = milliseconds(reading);
  loaded.host.stop();
}
BENCHMARK(Frame)
  ->ArgNames({"width", "height", "scene"})
  ->ArgsProduct({{1280}, {720}, allScenes()})
  ->ArgsProduct({{1920}, {1080}, allScenes()})
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();

// A whole frame in wall time (the render call and the GPU's drawing) through Kodi's own context
// into its window at 1280x720: desktop OpenGL (a core profile, "gles" 0) and OpenGL ES ("gles" 1,
// Mesa's 3.2) one after the other for each scene, as Kodi's OpenGL and GLES renderers hand them
// over.
void FrameInKodisContext(benchmark::State& run)
{
  const bool es = run.range(0) != 0;
  const int scene = static_cast<int>(run.range(1));
  constexpr int width = 1280;
  constexpr int height = 720;
  kodigl::Context kodi(es ? kodigl::Profile::es : kodigl::Profile::core, kodigl::Framebuffer::pbuffer, width, height,
                       es ? 3 : 4);
  host::KodiHost host(ORVANE_ADDON_DIR);
  host.settings["preset"] = firstPreset(scene);
  host::InstanceProperties properties; // no device, as Kodi on Linux
  properties.width = width;
  properties.height = height;
  host.create(properties);
  if (!host.start(2, 44100, 16))
    run.SkipWithError("Init failed");
  bool towardsSecond = true;
  auto drawFrame = [&]
  {
    keepFading(host, scene, towardsSecond);
    host.render();
    glFinish();
  };
  // The program variants of this scene are built before timing starts.
  for (int i = 0; i < 3; ++i)
    drawFrame();
  for (auto _ : run)
    drawFrame();
  host.stop();
  host.destroy();
}
BENCHMARK(FrameInKodisContext)
  ->ArgNames({"gles", "scene"})
  ->ArgsProduct({{0, 1}, allScenes()})
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();

// The first frame that draws with a pixel program variant the process has not made before, the
// variant's making (folding, translation, GL compile and link) included: each iteration starts the
// add-on afresh after the layer has forgotten its variants, then draws a frame on a small target.
// "again_ms" is the next frame, with the variant made.
void FirstDrawOfAVariant(benchmark::State& run)
{
  Loaded loaded(static_cast<int>(run.range(0)), 64, 64);
  auto drawFrame = [&loaded]
  {
    loaded.host.render();
    d3dgl::finishGpuWork(loaded.target.context());
  };
  Clock::duration again{};
  for (auto _ : run)
  {
    run.PauseTiming();
    d3dgl::forgetProgramVariants();
    if (!loaded.host.start(2, 44100, 16))
      run.SkipWithError("Init failed");
    run.ResumeTiming();

    drawFrame();

    run.PauseTiming();
    const Clock::time_point begun = Clock::now();
    drawFrame();
    again += Clock::now() - begun;
    loaded.host.stop();
    run.ResumeTiming();
  }
  run.counters["again_ms"] =
    benchmark::Counter(std::chrono::duration<double, std::milli>(again).count(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(FirstDrawOfAVariant)->Arg(0)->Arg(1)->Arg(3)->ArgName("preset")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
  // Mesa keeps the shaders it compiled on disk from run to run, and a variant new to the process
  // would only be read back from there: every benchmark here runs as on a machine's first run,
  // unless the variable is set already.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
