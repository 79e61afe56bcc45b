// Frames around preset changes through Kodi's own OpenGL context at 1280x720, as on Linux: the
// add-on asks for its program variants at Init and the layer builds them on a thread of its own, so
// no frame should wait for a compiler. Mesa's shader cache starts empty in a folder of this run, as
// on a machine's first run (the layer's builder fills it for Kodi's context).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KodiHost.h"
#include "d3dgl/testing.h"
#include "support/KodiGl.h"

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int width = 1280;
constexpr int height = 720;
constexpr int presets = 7;
// Past a change's 0.65 s cross-fade.
constexpr Clock::duration afterEachChange = std::chrono::milliseconds(1500);

double milliseconds(Clock::duration span)
{
  return std::chrono::duration<double, std::milli>(span).count();
}

// One pass from preset 0 through all seven with Kodi's next request, every variant new to the
// process. Argument 1: the changes begin once the builder has made every variant asked for at Init
// (Kodi's visualisation open a while); 0: right after Init, while it is still at them. The cache
// on disk is the process's: for both figures from an empty one, run each case on its own
// (--benchmark_filter=/1$, then /0$).
// "longest_ms" is the longest frame in the 1.5 s after any change, "median_ms" the median frame,
// "misses" the frames that drew on without their variant.
void PresetChangesInKodisGlContext(benchmark::State& run)
{
  const bool builtAhead = run.range(0) != 0;
  kodigl::Context kodi(kodigl::Profile::compatibility, kodigl::Framebuffer::object, width, height);
  d3dgl::forgetProgramVariants();
  host::KodiHost host(ORVANE_ADDON_DIR);
  host.settings["preset"] = 0;
  host::InstanceProperties properties; // no device, as Kodi on Linux
  properties.width = width;
  properties.height = height;
  host.create(properties);

  std::vector<double> frames;
  double longest = 0;
  const int missesBefore = d3dgl::programVariantMisses();
  for (auto _ : run)
  {
    if (!host.start(2, 44100, 16))
    {
      run.SkipWithError("Init failed");
      break;
    }
    host.render();
    glFinish();
    if (builtAhead)
      d3dgl::waitForPreparedProgramVariants();
    for (int change = 0; change < presets; ++change)
    {
      host.nextPreset();
      const Clock::time_point changed = Clock::now();
      Clock::time_point frameBegun = changed;
      while (Clock::now() - changed < afterEachChange)
      {
        host.render();
        glFinish();
        const Clock::time_point drawn = Clock::now();
        frames.push_back(milliseconds(drawn - frameBegun));
        longest = std::max(longest, frames.back());
        frameBegun = drawn;
      }
    }
    host.stop();
  }
  host.destroy();
  if (frames.empty())
    return;
  std::nth_element(frames.begin(), frames.begin() + frames.size() / 2, frames.end());
  run.counters["longest_ms"] = longest;
  run.counters["median_ms"] = frames[frames.size() / 2];
  run.counters["misses"] = d3dgl::programVariantMisses() - missesBefore;
}
BENCHMARK(PresetChangesInKodisGlContext)
  ->Arg(1)
  ->Arg(0)
  ->ArgName("built_ahead")
  ->Iterations(1)
  ->Unit(benchmark::kSecond)
  ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
  // Mesa reads where its cache is once, when the first context is made.
  char folder[] = "/tmp/orvane-bench-shader-cache-XXXXXX";
  if (!mkdtemp(folder))
    return 1;
  setenv("MESA_SHADER_CACHE_DIR", folder, 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "false", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
