// Init (compilation and object creation) and a frame's processor-side submission, through the host,
// on a Direct3D device of the host's and through Kodi's own OpenGL context as on Linux. The drawing
// area is 1x1, so the rasterizer's share of a frame is negligible next to the calls.
#include <benchmark/benchmark.h>

#include "KodiHost.h"
#include "RenderTarget.h"
#include "support/KodiGl.h"

namespace
{

struct Loaded
{
  explicit Loaded(int preset) : target(1, 1), host(ORVANE_ADDON_DIR)
  {
    host.settings["preset"] = preset;
    host::InstanceProperties properties;
    properties.device = target.context();
    properties.width = 1;
    properties.height = 1;
    host.create(properties);
  }
  host::RenderTarget target;
  host::KodiHost host;
};

void Init(benchmark::State& run)
{
  Loaded loaded(1);
  for (auto _ : run)
  {
    if (!loaded.host.start(2, 44100, 16))
      run.SkipWithError("Init failed");
    loaded.host.stop();
  }
}
BENCHMARK(Init)->Unit(benchmark::kMillisecond);

void Frame(benchmark::State& run)
{
  Loaded loaded(static_cast<int>(run.range(0)));
  if (!loaded.host.start(2, 44100, 16))
    run.SkipWithError("Init failed");
  for (auto _ : run)
    loaded.host.render();
  loaded.host.stop();
}
BENCHMARK(Frame)->Arg(0)->Arg(3)->ArgName("preset")->Unit(benchmark::kMicrosecond);

// Kodi's GL state is saved and put back around each draw here: that is the difference to Frame.
void FrameInKodisGlContext(benchmark::State& run)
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
  for (auto _ : run)
    host.render();
  host.stop();
  host.destroy();
}
BENCHMARK(FrameInKodisGlContext)->Arg(0)->Arg(3)->ArgName("preset")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
