// The processor's share of a frame: scene state advance, quad, mode-0 line layer, constant fill.
#include "geometry/Frame.h"
#include "geometry/Ribbon.h"
#include "geometry/Vertex.h"
#include "shaders/Scene.h"
#include "visuals/SceneState.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr float frameSeconds = 1.0f / 60.0f;
constexpr int height = 1080;

void buildFrame(benchmark::State& run, int mode, int width, float startSeconds)
{
  std::vector<Vertex> vertices;
  std::vector<Range> ranges;
  vertices.reserve(geometry::vertexBudget);
  ranges.reserve(geometry::reservedRanges);
  alignas(16) unsigned char mapped[sizeof(Scene)];

  visuals::SceneState state;
  state.currentMode = mode;
  state.previousMode = mode;
  const float levels[3] = {0.7f, 0.45f, 0.25f};

  for (auto _ : run)
  {
    // Each frame starts from the same scene clock so that every iteration costs the same.
    state.elapsedSeconds = startSeconds;
    state.advance(frameSeconds, levels, mode);

    geometry::buildFrame(
      vertices, ranges, state.currentMode, state.smoothedLevels, width, height,
      [&](int index, float level, const float(&colour)[3], float alpha)
      { geometry::appendRibbon(vertices, ranges, index, level, colour, alpha, width, height, state.elapsedSeconds); });
    writeScene(mapped, state, 0, 0, width, height);

    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(mapped);
    benchmark::ClobberMemory();
  }
  run.counters["vertices"] = static_cast<double>(vertices.size());
}

void lineFrame(benchmark::State& run)
{
  buildFrame(run, 0, static_cast<int>(run.range(0)), static_cast<float>(run.range(1)));
}

void sceneFrame(benchmark::State& run)
{
  buildFrame(run, 3, 1920, 60.0f);
}

} // namespace

// Scene clock 60 s is a typical track; 3600 s is a long stream, where the wave arguments are large.
BENCHMARK(lineFrame)
  ->ArgNames({"width", "seconds"})
  ->Args({1920, 60})
  ->Args({8192, 60})
  ->Args({1920, 3600})
  ->Args({8192, 3600})
  ->Unit(benchmark::kMicrosecond);
BENCHMARK(sceneFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
