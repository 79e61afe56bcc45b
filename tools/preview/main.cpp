// orvane-preview: renders the add-on to pictures through the Kodi stand-in, with no display.
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "AudioFile.h"
#include "DemoSignal.h"
#include "Failure.h"
#include "Options.h"
#include "Sequence.h"
#include "Session.h"
#include "Stills.h"

namespace
{
using namespace preview;

// Parses the options, opens the audio and the session, then renders stills or a sequence and
// prints the timing. Errors leave as exceptions, which main turns into an exit code.
int run(int argc, const char* const argv[])
{
  const Options options = parseOptions(argc, argv);
  if (options.help)
  {
    std::fputs(helpText().c_str(), stdout);
    return exitOk;
  }

  std::unique_ptr<AudioSource> audio;
  if (options.audioFile.empty())
    audio = std::make_unique<DemoSignal>();
  else
    audio = std::make_unique<AudioFile>(options.audioFile);
  const double audioSeconds = audio->durationSeconds();
  // A start equal to the length is refused too, as no audio would remain: with 30 s of audio, 30
  // fails and 29.9 passes.
  if (options.start >= audioSeconds)
    throw Failure(exitUsage, "--start is at or beyond the end of the audio (" + std::to_string(audioSeconds) + " s)");

  const auto begun = std::chrono::steady_clock::now();
  const auto secondsSoFar = [&]
  { return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count(); };
  // Session keeps a reference to *audio, so audio is declared earlier and destroyed later.
  Session session(options.addonDir.empty() ? ORVANE_ADDON_DIR : options.addonDir, options.width, options.height,
                  *audio);
  if (!options.sequence())
  {
    const int stills = renderStills(session, options);
    std::printf("wrote %d still%s%s to %s in %.1f s\n", stills, stills == 1 ? "" : "s",
                stills > 1 ? " and the contact sheet presets.png" : "", options.outDir.c_str(), secondsSoFar());
    return exitOk;
  }

  // Loading the add-on is kept out of the frame rate: 11.5 s in all with 1.5 s of set-up and 250
  // frames gives 25.0 frames a second.
  const double setUp = secondsSoFar();
  const SequenceResult result = renderSequence(session, options, audioSeconds);
  const double rendering = secondsSoFar() - setUp;
  std::printf("rendered %d frames at %dx%d in %.1f s: %.1f frames a second with the files written "
              "(drawing and read-back %.1f ms a frame)\n",
              result.frames, options.width, options.height, rendering, result.frames / rendering,
              1000.0 * result.drawingSeconds / result.frames);
  return exitOk;
}
} // namespace

// A Failure brings its own exit code, such as exitUsage for a --start past the end; other standard
// exceptions end with exitFailure.
int main(int argc, char* argv[])
{
  try
  {
    return run(argc, argv);
  }
  catch (const Failure& failure)
  {
    std::fprintf(stderr, "orvane-preview: %s\n", failure.what());
    return failure.code;
  }
  catch (const std::exception& error)
  {
    std::fprintf(stderr, "orvane-preview: %s\n", error.what());
    return exitFailure;
  }
}
