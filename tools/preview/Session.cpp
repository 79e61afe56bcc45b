/*
 * Runs the add-on against an offscreen target, with its clock held at chosen moments, so pictures
 * follow the requested time and not the speed of the machine. After construction, begin seeks the
 * audio and starts the add-on; renderAt then feeds audio, sets the clock and draws, and read
 * fetches the picture. Times passed to renderAt and advanceTo count from begin's starting point,
 * not from the start of the audio.
 */
#include "Session.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Failure.h"

namespace preview
{
namespace
{
// Where the add-on's clock stands when playback starts; any moment will do.
constexpr std::chrono::steady_clock::time_point playbackStart{std::chrono::hours(1)};

// Converts fractional seconds to whole ticks of the steady clock, dropping any remainder.
std::chrono::steady_clock::duration sinceStart(double seconds)
{
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

std::string lowerCase(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Collects the log lines at error level or above, each indented on a line of its own, to append to
// a Failure message; without such lines the result is empty.
std::string addonErrors(const std::vector<host::LogLine>& log)
{
  std::string text;
  for (const host::LogLine& line : log)
    if (line.level >= ADDON_LOG_ERROR)
      text += "\n  " + line.text;
  return text;
}

// Turns whatever standard exception loading throws into the tool's own Failure, so it ends as a
// message and an exit code.
host::KodiHost loadAddon(const std::string& addonDir)
try
{
  return host::KodiHost(addonDir);
}
catch (const std::exception& error)
{
  throw Failure(exitFailure, std::string("cannot load the add-on: ") + error.what());
}
} // namespace

Session::Session(const std::string& addonDir, int width, int height, AudioSource& audio)
  : target(width, height), kodi(loadAddon(addonDir)), audio(audio)
{
  host::InstanceProperties properties;
  properties.device = target.context();
  properties.width = width;
  properties.height = height;
  if (kodi.create(properties) != ADDON_STATUS_OK)
    throw Failure(exitFailure, "the add-on refused to be created" + addonErrors(kodi.log));
  names = kodi.presets();
  // Room for one block of interleaved samples, so the block holds channels times as many floats as
  // frames.
  block.resize(static_cast<size_t>(audioBlockFrames) * audio.channels());
}

Session::~Session()
{
  // The add-on is stopped only if begin got as far as starting it.
  if (started)
    kodi.stop();
  kodi.destroy();
}

int Session::resolvePreset(const std::string& text) const
{
  // At most two digits are taken as an index, which keeps std::stoi in range. With seven presets
  // "3" is an index, while "12" is too high and is tried as a name.
  const bool numeric = !text.empty() && text.size() <= 2 &&
                       std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
  if (numeric && std::stoi(text) < static_cast<int>(names.size()))
    return std::stoi(text);
  // Names are compared without regard to case, and the first match wins if two are the same.
  for (size_t i = 0; i < names.size(); ++i)
    if (lowerCase(names[i]) == lowerCase(text))
      return static_cast<int>(i);

  std::string known;
  for (size_t i = 0; i < names.size(); ++i)
    known += (i ? ", " : "") + std::to_string(i) + " " + names[i];
  throw Failure(exitUsage, "unknown preset '" + text + "'; choose one of: " + known);
}

// Resets the feeding and playback positions but not the drawing time, which keeps adding up;
// callers measure a stretch as a difference.
void Session::begin(double startSeconds, int preset)
{
  fedFrames = 0;
  playedSeconds = 0.0;
  audio.seek(static_cast<std::int64_t>(std::llround(startSeconds * audio.sampleRate())));
  kodi.settings["preset"] = preset;
  try
  {
    kodi.pinClock(playbackStart);
  }
  catch (const std::exception& error)
  {
    throw Failure(exitFailure, std::string("cannot hold the add-on's clock: ") + error.what());
  }
  if (!kodi.start(audio.channels(), audio.sampleRate(), 32))
    throw Failure(exitFailure, "the add-on failed to start" + addonErrors(kodi.log));
  started = true;
}

void Session::drawFrame()
{
  target.bind();
  target.clear(0.0f, 0.0f, 0.0f, 1.0f);
  kodi.render();
  // Kodi presents every frame; without that the driver would pile frames up until a read-back.
  target.context()->Flush();
}

// Feeds the blocks that have fully played by this time and leaves the rest for a later call. If a
// block were 512 frames, 1/30 s at 44100 Hz would make 1470 frames due: two blocks go out and 446
// frames wait. An earlier time than before feeds nothing.
void Session::feedUntil(double seconds)
{
  const std::int64_t due = static_cast<std::int64_t>(std::llround(seconds * audio.sampleRate()));
  // Kodi hands over whole blocks as they play.
  while (fedFrames + audioBlockFrames <= due)
  {
    const size_t frames = audio.read(block.data(), audioBlockFrames);
    // The source has ended; the add-on gets no more audio, but frames can still be drawn.
    if (frames == 0)
      break;
    // The length is given in samples over all channels, not in frames.
    kodi.audioData(block.data(), frames * static_cast<size_t>(audio.channels()));
    fedFrames += audioBlockFrames;
  }
}

void Session::renderAt(double seconds)
{
  // Audio comes first, so the frame can react to what has been heard by its own moment. Feeding
  // stays outside the timing, which covers drawing alone.
  feedUntil(seconds);
  playedSeconds = seconds;
  kodi.pinClock(playbackStart + sinceStart(seconds));
  const auto begun = Clock::now();
  drawFrame();
  drawing += Clock::now() - begun;
}

// Draws intermediate frames on the way, so the add-on sees time pass in small steps. The last step
// is cut short to land on the target, and the tolerance prevents an extra, almost empty step. A
// target of 0 right after begin draws nothing.
void Session::advanceTo(double seconds)
{
  while (playedSeconds < seconds - 1e-9)
    renderAt(std::min(playedSeconds + wholeStepSeconds, seconds));
}

// The read-back counts as drawing time too, since the graphics work may only be completed when its
// result is fetched.
host::Image Session::read()
{
  const auto begun = Clock::now();
  host::Image image = target.read();
  // A screen never shows the back buffer's alpha; keep the files opaque as the picture is.
  for (size_t i = 3; i < image.rgba.size(); i += 4)
    image.rgba[i] = 255;
  drawing += Clock::now() - begun;
  return image;
}

void Session::loadPreset(int preset)
{
  kodi.loadPreset(preset);
}

void Session::nextPreset()
{
  kodi.nextPreset();
}

} // namespace preview
