#include "Session.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <thread>

#include "Failure.h"

namespace preview
{
namespace
{
// A frame that starts later than this share of its interval after it was due counts as late.
constexpr double lateShare = 0.1;

std::string lowerCase(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string addonErrors(const std::vector<host::LogLine>& log)
{
  std::string text;
  for (const host::LogLine& line : log)
    if (line.level >= ADDON_LOG_ERROR)
      text += "\n  " + line.text;
  return text;
}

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
  block.resize(static_cast<size_t>(audioBlockFrames) * audio.channels());
}

Session::~Session()
{
  if (started)
    kodi.stop();
  kodi.destroy();
}

int Session::resolvePreset(const std::string& text) const
{
  const bool numeric = !text.empty() && text.size() <= 2 &&
                       std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
  if (numeric && std::stoi(text) < static_cast<int>(names.size()))
    return std::stoi(text);
  for (size_t i = 0; i < names.size(); ++i)
    if (lowerCase(names[i]) == lowerCase(text))
      return static_cast<int>(i);

  std::string known;
  for (size_t i = 0; i < names.size(); ++i)
    known += (i ? ", " : "") + std::to_string(i) + " " + names[i];
  throw Failure(exitUsage, "unknown preset '" + text + "'; choose one of: " + known);
}

void Session::begin(double startSeconds, int preset)
{
  fedFrames = 0;
  playedSeconds = 0.0;
  audio.seek(static_cast<std::int64_t>(std::llround(startSeconds * audio.sampleRate())));
  kodi.settings["preset"] = preset;
  if (!kodi.start(audio.channels(), audio.sampleRate(), 32))
    throw Failure(exitFailure, "the add-on failed to start" + addonErrors(kodi.log));
  started = true;

  // One throwaway frame lets the driver finish its lazy shader work, so the first real frame
  // is not late. Starting the stream again, as Kodi does for each new track, clears every
  // trace of that frame from the scene state.
  drawFrame();
  kodi.start(audio.channels(), audio.sampleRate(), 32);
  // The add-on measures its first frame from the start as well.
  lastFrameBegun = lastFrameEnded = Clock::now();
}

void Session::drawFrame()
{
  target.bind();
  target.clear(0.0f, 0.0f, 0.0f, 1.0f);
  kodi.render();
  // Kodi presents every frame; without that the driver would pile frames up until a read-back.
  target.context()->Flush();
}

void Session::feedUntil(double seconds)
{
  const std::int64_t due = static_cast<std::int64_t>(std::llround(seconds * audio.sampleRate()));
  // Kodi hands over whole blocks as they play.
  while (fedFrames + audioBlockFrames <= due)
  {
    const size_t frames = audio.read(block.data(), audioBlockFrames);
    if (frames == 0)
      break;
    kodi.audioData(block.data(), frames * static_cast<size_t>(audio.channels()));
    fedFrames += audioBlockFrames;
  }
}

void Session::drawAt(Clock::time_point due)
{
  std::this_thread::sleep_until(due);
  lastFrameBegun = Clock::now();
  drawFrame();
  lastFrameEnded = Clock::now();
  drawing += lastFrameEnded - lastFrameBegun;
}

bool Session::renderAt(double seconds, double gapSeconds)
{
  feedUntil(seconds);
  playedSeconds = seconds;
  // Paced from frame start to frame start, so the frames keep their rhythm.
  const auto gap = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(gapSeconds));
  const auto due = lastFrameBegun + gap;
  drawAt(due);
  // The add-on clamps longer deltas to a whole step, so only shorter gaps can run ahead.
  return gapSeconds >= wholeStepSeconds || lastFrameBegun - due <= gap * lateShare;
}

void Session::advanceTo(double seconds)
{
  while (playedSeconds < seconds - 1e-9)
  {
    const double next = std::min(playedSeconds + wholeStepSeconds, seconds);
    if (next - playedSeconds < wholeStepSeconds - 1e-9)
    {
      renderAt(next, next - playedSeconds);
      continue;
    }
    feedUntil(next);
    playedSeconds = next;
    // Counted from the end of the previous frame: the add-on read its clock before that, so
    // however the thread is delayed in between, its delta reaches the 0.1 s clamp.
    drawAt(lastFrameEnded + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(wholeStepSeconds)));
  }
}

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
