/*
 * Renders a stretch of audio frame by frame and passes each picture to the outputs that were asked
 * for. Time in the session starts at zero where the warm-up begins, so a frame's session time is
 * the warm-up plus its time in the sequence. Outputs are opened before rendering starts and
 * finished after the last frame.
 */
#include "Sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "OutputFolder.h"
#include "PngQueue.h"
#include "ProgressBar.h"
#include "SceneDump.h"
#include "VideoPipe.h"

namespace preview
{
namespace
{
// Playback before the first frame when the sequence starts later in the audio, so the scene
// does not begin from rest.
constexpr double warmUpSeconds = 2.0;
// Length used when the audio is endless and no length was given.
constexpr double demoSeconds = 8.0;

std::string frameFileName(const std::string& folder, int frame)
{
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05d.png", frame);
  return (std::filesystem::path(folder) / name).string();
}
} // namespace

SequenceResult renderSequence(Session& session, const Options& options, double audioSeconds)
{
  const double length = options.seconds.value_or(std::isinf(audioSeconds) ? demoSeconds : audioSeconds - options.start);
  // A part of a frame counts as a whole one: 2.5 s at 25 fps is 62.5, so 63 frames. The small
  // subtraction stops rounding noise just above a whole number from adding a frame, and a start
  // beyond the end of the audio still gives one.
  const int frameCount = std::max(1, static_cast<int>(std::ceil(length * options.fps - 1e-6)));
  // Resolved before any output is opened, so an unknown name leaves no files behind.
  const int preset = options.preset.empty() ? 0 : session.resolvePreset(options.preset);

  if (options.frames)
    prepareOutputFolder(options.outDir);
  std::unique_ptr<VideoPipe> video;
  if (!options.videoFile.empty())
    video = std::make_unique<VideoPipe>(options.videoFile, options.width, options.height, options.fps);
  std::unique_ptr<SceneDump> dump;
  if (!options.sceneDumpFile.empty())
    dump = std::make_unique<SceneDump>(options.sceneDumpFile);
  std::unique_ptr<PngQueue> pngs;
  if (options.frames)
    pngs = std::make_unique<PngQueue>();

  // Starting at 10 s, playback begins at 8 s and warms up for 2; starting at 0.5 s, it begins at 0
  // and warms up for 0.5.
  const double warmUp = std::min(options.start, warmUpSeconds);
  ProgressBar progress("rendering", frameCount);
  session.begin(options.start - warmUp, preset);
  session.advanceTo(warmUp);

  const double frameSeconds = 1.0 / options.fps;
  // Taken after the warm-up, so its drawing time is left out of the result.
  const double drawingBefore = session.drawingSeconds();
  int switches = 0;
  for (int frame = 0; frame < frameCount; ++frame)
  {
    // Frame n shows the audio up to the end of its own frame interval.
    const double sinceStart = (frame + 1) * frameSeconds;
    if (options.switchEvery)
    {
      // Counts the switches due by now, with a tolerance for sums that land just below a multiple.
      // At 10 fps with a switch every 0.05 s, two are due per frame, hence the loop.
      const int due = static_cast<int>(std::floor(sinceStart / *options.switchEvery + 1e-9));
      for (; switches < due; ++switches)
        session.nextPreset();
    }
    session.renderAt(warmUp + sinceStart);

    host::Image image = session.read();
    std::string file = options.videoFile;
    if (video)
      video->write(image);
    if (options.frames)
    {
      file = frameFileName(options.outDir, frame);
      // The image is moved away here, so the video has to take its copy first.
      pngs->write(file, std::move(image));
    }
    if (dump)
      dump->record(frame, file);
    progress.advance();
  }
  // The queue's destructor would drop a write failure; finishing explicitly reports it.
  if (pngs)
    pngs->finish();
  if (video)
    video->finish();
  return {frameCount, session.drawingSeconds() - drawingBefore};
}

} // namespace preview
