/*
 * Turns the command line into an Options value, or throws a usage Failure with a one-line message.
 * One description of the options serves both the parser and the help text, so the two cannot drift
 * apart. Text is converted and range-checked here, while whether a preset or an audio file exists
 * is left to later code.
 */
#include "Options.h"

#include <cmath>
#include <regex>

#include <cxxopts.hpp>

#include "Failure.h"

namespace preview
{
namespace
{
// The upper limit for either side of the picture, quoted in the error message too.
constexpr int maxSide = 8192;

// Options with a default value here always yield one after parsing, and it overwrites the initial
// value in the Options struct. A new default for size, fps, start or out therefore has to be set
// here to take effect.
cxxopts::Options describe()
{
  cxxopts::Options options("orvane-preview", "Renders the Orvane Visuals add-on to pictures, headless.\n"
                                             "Without options: one still of each of the seven presets, driven by a "
                                             "built-in demo track,\nand a contact sheet of all seven.");
  options.custom_help("[options]");
  // clang-format off
  options.add_options()
    ("audio", "Drive the add-on with this audio file (WAV, FLAC, Ogg, MP3) instead of the demo track",
     cxxopts::value<std::string>(), "FILE")
    ("preset", "One preset, by index 0-6 or by name (default: all seven as stills; 0 for a sequence)",
     cxxopts::value<std::string>(), "N|NAME")
    ("size", "Size of the drawing area", cxxopts::value<std::string>()->default_value("960x540"), "WxH")
    ("fps", "Frames per second of a sequence", cxxopts::value<double>()->default_value("30"), "RATE")
    ("seconds", "Length of a sequence (default: to the end of the audio; 8 for the demo track)",
     cxxopts::value<double>(), "SECONDS")
    ("start", "Where in the audio to begin, in seconds", cxxopts::value<double>()->default_value("0"), "SECONDS")
    ("frames", "Render a sequence and write every frame as frame-NNNNN.png")
    ("switch-every", "Render a sequence that steps to the next preset every SECONDS, with its cross-fade",
     cxxopts::value<double>(), "SECONDS")
    ("video", "Render a sequence and encode it to this file with ffmpeg", cxxopts::value<std::string>(), "FILE")
    ("dump-scene", "Write the scene constants of every written frame to FILE, one JSON line each",
     cxxopts::value<std::string>(), "FILE")
    ("out", "Folder for the pictures", cxxopts::value<std::string>()->default_value("preview"), "DIR")
    ("addon", "The add-on's package folder", cxxopts::value<std::string>(), "DIR")
    ("h,help", "Show this help");
  // clang-format on
  return options;
}

// Marked as never returning, so callers can end a failing path with it and need no return value
// after it.
[[noreturn]] void reject(const std::string& message)
{
  throw Failure(exitUsage, message);
}

void parseSize(const std::string& text, Options& options)
{
  // Five digits at most keep std::stoi within the range of int. The whole text must match, so
  // "960x540px" fails, while "960X540" passes.
  static const std::regex pattern("([0-9]{1,5})[xX]([0-9]{1,5})");
  std::smatch match;
  if (std::regex_match(text, match, pattern))
  {
    options.width = std::stoi(match[1]);
    options.height = std::stoi(match[2]);
    // The pattern still lets through sizes such as 0x540 or 8193x10, which this range check turns
    // down; they fall through to the same message as malformed text.
    if (options.width >= 1 && options.height >= 1 && options.width <= maxSide && options.height <= maxSide)
      return;
  }
  reject("bad --size '" + text + "': expected WIDTHxHEIGHT with sides from 1 to " + std::to_string(maxSide) +
         ", e.g. 960x540");
}

// Reads an option that is present or has a default. Zero is refused along with negative numbers,
// because the frame rate and the switch interval are later used as divisors.
double positive(const cxxopts::ParseResult& result, const char* name, double upperLimit)
{
  const double value = result[name].as<double>();
  // NaN compares false with everything and would slip past both range comparisons, so finiteness
  // is tested first.
  if (!std::isfinite(value) || value <= 0.0 || value > upperLimit)
    reject(std::string("bad --") + name + ": expected a number above 0 and at most " +
           std::to_string(static_cast<int>(upperLimit)));
  return value;
}
} // namespace

Options parseOptions(int argc, const char* const argv[])
{
  cxxopts::Options parser = describe();
  Options options;
  try
  {
    const cxxopts::ParseResult result = parser.parse(argc, argv);
    // Failure is not a cxxopts exception, so a rejection inside this block passes the handler
    // below with its message unchanged.
    if (!result.unmatched().empty())
      reject("unexpected argument '" + result.unmatched().front() + "' (see --help)");
    // Help returns before the values are checked, so "--help --size 0x0" still shows the help. An
    // unknown option or a stray argument is reported even then.
    if (result.count("help"))
    {
      options.help = true;
      return options;
    }
    if (result.count("audio"))
      options.audioFile = result["audio"].as<std::string>();
    if (result.count("preset"))
      options.preset = result["preset"].as<std::string>();
    parseSize(result["size"].as<std::string>(), options);
    options.fps = positive(result, "fps", 240.0);
    // There is no default to read here; leaving the field unset tells the sequence code to work
    // out the length from the audio.
    if (result.count("seconds"))
      options.seconds = positive(result, "seconds", 24.0 * 3600.0);
    options.start = result["start"].as<double>();
    if (!std::isfinite(options.start) || options.start < 0.0)
      reject("bad --start: expected a number of seconds, 0 or more");
    options.frames = result.count("frames") > 0;
    if (result.count("switch-every"))
      options.switchEvery = positive(result, "switch-every", 24.0 * 3600.0);
    if (result.count("video"))
      options.videoFile = result["video"].as<std::string>();
    if (result.count("dump-scene"))
      options.sceneDumpFile = result["dump-scene"].as<std::string>();
    options.outDir = result["out"].as<std::string>();
    if (result.count("addon"))
      options.addonDir = result["addon"].as<std::string>();
  }
  catch (const cxxopts::exceptions::exception& error)
  {
    reject(std::string(error.what()) + " (see --help)");
  }
  // An explicitly empty value would otherwise replace the default folder.
  if (options.outDir.empty())
    reject("bad --out: the folder name is empty");
  return options;
}

std::string helpText()
{
  return describe().help();
}

} // namespace preview
