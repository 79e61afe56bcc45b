// The command line of orvane-preview.
#pragma once

#include <optional>
#include <string>

namespace preview
{

struct Options
{
  std::string audioFile; // empty: the built-in demo signal
  std::string preset;    // index or name; empty: all seven (stills) or preset 0 (sequences)
  int width = 960;
  int height = 540;
  double fps = 30.0;
  std::optional<double> seconds; // length of a sequence; unset: to the end of the audio
  double start = 0.0;            // seconds into the audio
  bool frames = false;           // write every frame of a sequence as a PNG
  std::optional<double> switchEvery;
  std::string outDir = "preview";
  std::string videoFile;
  std::string sceneDumpFile;
  std::string addonDir;
  bool help = false;

  // A sequence renders frames over time; otherwise the tool renders one still per preset.
  bool sequence() const { return frames || !videoFile.empty() || switchEvery.has_value(); }
};

// Throws Failure(exitUsage) with a one-line message for anything it cannot accept.
Options parseOptions(int argc, const char* const argv[]);
std::string helpText();

} // namespace preview
