#include "Stills.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "ContactSheet.h"
#include "OutputFolder.h"
#include "PngWriter.h"
#include "ProgressBar.h"
#include "SceneDump.h"

namespace preview
{
namespace
{
// Playback before the first still, so that levels, transient, level memory and the scene
// clock are all in motion.
constexpr double warmUpSeconds = 2.0;
// Time on each preset before its still: the first whole step past the 0.65 s cross-fade.
constexpr double settleSeconds = 0.7;
constexpr int labelPixels = 18;
} // namespace

int renderStills(Session& session, const Options& options)
{
  std::vector<int> presets;
  if (options.preset.empty())
    for (int i = 0; i < static_cast<int>(session.presetNames().size()); ++i)
      presets.push_back(i);
  else
    presets.push_back(session.resolvePreset(options.preset));

  prepareOutputFolder(options.outDir);
  const bool sheet = presets.size() > 1;
  std::unique_ptr<LabelFont> font;
  if (sheet) // before the long part, so a missing font fails fast
    font = std::make_unique<LabelFont>(LabelFont::defaultFile, labelPixels);
  std::unique_ptr<SceneDump> dump;
  if (!options.sceneDumpFile.empty())
    dump = std::make_unique<SceneDump>(options.sceneDumpFile);

  const int stepsPerPreset = static_cast<int>(settleSeconds / wholeStepSeconds + 0.5);
  ProgressBar progress("rendering", static_cast<int>(warmUpSeconds / wholeStepSeconds + 0.5) +
                                      stepsPerPreset * static_cast<int>(presets.size()));

  session.begin(options.start, presets.front());
  for (int step = 1; step * wholeStepSeconds <= warmUpSeconds + 1e-9; ++step)
  {
    session.advanceTo(step * wholeStepSeconds);
    progress.advance();
  }

  std::vector<Tile> tiles;
  for (size_t i = 0; i < presets.size(); ++i)
  {
    const int preset = presets[i];
    session.loadPreset(preset);
    const double begun = session.now();
    for (int step = 1; step <= stepsPerPreset; ++step)
    {
      session.advanceTo(begun + step * wholeStepSeconds);
      progress.advance();
    }
    const std::string& name = session.presetNames()[preset];
    const std::string file = (std::filesystem::path(options.outDir) / presetFileName(preset, name)).string();
    host::Image image = session.read();
    writePng(file, image);
    if (dump)
      dump->record(static_cast<int>(i), file);
    if (sheet)
      tiles.push_back({std::move(image), std::to_string(preset) + "  " + name});
  }

  if (sheet)
    writePng((std::filesystem::path(options.outDir) / "presets.png").string(), composeContactSheet(tiles, *font));
  return static_cast<int>(presets.size());
}

} // namespace preview
