#include "ComparisonPictures.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "KodiHost.h"

namespace host
{
namespace
{
using Clock = std::chrono::steady_clock;

constexpr int sampleRate = 44100;
constexpr int channels = 2;
// Each frame moves the add-on's clock by one step, well under its 0.1 s limit, and brings the
// audio that played during it.
constexpr Clock::duration frameStep = std::chrono::milliseconds(40);
constexpr int framesPerStep = sampleRate * 40 / 1000;
// Longer than the 0.65 s cross-fade, so each preset's picture shows it alone.
constexpr int framesPerPreset = 20;
constexpr int lastPreset = 6;
// Halfway through the cross-fade from the last preset to this one.
constexpr int crossFadeTo = 2;
constexpr int crossFadeFrames = 8;

// A triangle wave of `hertz` at sample n, in -1..1. Integer phase and the four basic operations
// only, with no library function, so that every build computes the same bits.
float triangle(std::int64_t n, int hertz)
{
  const auto phase = static_cast<float>((n * hertz) % sampleRate) / static_cast<float>(sampleRate);
  return 4.0f * std::abs(phase - 0.5f) - 1.0f;
}

// Bass that beats every quarter second over steady mids and treble, so that the levels, the
// transient and the level memory all move.
float signal(std::int64_t n)
{
  const bool beat = (n / (sampleRate / 4)) % 2 == 0;
  return 0.35f * triangle(n, 70) * (beat ? 1.0f : 0.2f) + 0.15f * triangle(n, 900) + 0.05f * triangle(n, 6000);
}

std::string errorLines(const KodiHost& kodi)
{
  std::string text;
  for (const LogLine& line : kodi.log)
    if (line.level >= ADDON_LOG_ERROR)
      text += (text.empty() ? ": " : " / ") + line.text;
  return text;
}

// The host's own render target.
class TargetCanvas final : public PictureCanvas
{
public:
  TargetCanvas() : target(comparisonWidth, comparisonHeight) {}
  ID3D11DeviceContext* deviceContext() override { return target.context(); }
  void beginFrame() override
  {
    target.bind();
    target.clear(0.0f, 0.0f, 0.0f, 1.0f);
  }
  // Kodi presents every frame; without that the driver would pile frames up until a read-back.
  void endFrame() override { target.context()->Flush(); }
  Image read() override { return target.read(); }

private:
  RenderTarget target;
};

class Drawing
{
public:
  Drawing(const std::string& addonDir, PictureCanvas& canvas)
    : target(canvas), kodi(addonDir), samples(framesPerStep * channels)
  {
    InstanceProperties properties;
    properties.device = target.deviceContext();
    properties.width = comparisonWidth;
    properties.height = comparisonHeight;
    kodi.settings["preset"] = 0;
    if (kodi.create(properties) != ADDON_STATUS_OK)
      throw std::runtime_error("the add-on refused to be created" + errorLines(kodi));
    // Any moment will do, as long as both builds start from the same one.
    kodi.pinClock(Clock::time_point(std::chrono::hours(1)));
    if (!kodi.start(channels, sampleRate, 32))
      throw std::runtime_error("the add-on failed to start" + errorLines(kodi));
  }

  ~Drawing()
  {
    kodi.stop();
    kodi.destroy();
  }

  void loadPreset(int preset)
  {
    if (!kodi.loadPreset(preset))
      throw std::runtime_error("the add-on refused preset " + std::to_string(preset));
  }

  // Frames one step apart, each after the audio of its step.
  void play(int frames)
  {
    for (int frame = 0; frame < frames; ++frame)
    {
      for (int i = 0; i < framesPerStep; ++i, ++played)
        std::fill_n(samples.begin() + i * channels, channels, signal(played));
      kodi.audioData(samples.data(), samples.size());
      kodi.advanceClock(frameStep);
      target.beginFrame();
      kodi.render();
      target.endFrame();
    }
  }

  Image read()
  {
    Image image = target.read();
    for (size_t i = 3; i < image.rgba.size(); i += 4)
      image.rgba[i] = 255;
    return image;
  }

private:
  PictureCanvas& target; // the caller's, which outlives the add-on that draws into it
  KodiHost kodi;
  std::vector<float> samples;
  std::int64_t played = 0;
};
} // namespace

std::vector<NamedPicture> drawComparisonPictures(const std::string& addonDir)
{
  TargetCanvas canvas;
  return drawComparisonPictures(addonDir, canvas);
}

std::vector<NamedPicture> drawComparisonPictures(const std::string& addonDir, PictureCanvas& canvas)
{
  Drawing drawing(addonDir, canvas);
  std::vector<NamedPicture> pictures;
  for (int preset = 0; preset <= lastPreset; ++preset)
  {
    drawing.loadPreset(preset);
    drawing.play(framesPerPreset);
    pictures.push_back({"preset-" + std::to_string(preset), drawing.read()});
  }
  drawing.loadPreset(crossFadeTo);
  drawing.play(crossFadeFrames);
  pictures.push_back({"crossfade-" + std::to_string(lastPreset) + "-" + std::to_string(crossFadeTo), drawing.read()});
  return pictures;
}

PictureDifference comparePictures(const Image& a, const Image& b)
{
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
    throw std::invalid_argument("pictures of different sizes");
  PictureDifference difference;
  for (size_t i = 0; i < a.rgba.size(); i += 4)
  {
    int largest = 0;
    for (size_t channel = 0; channel < 3; ++channel)
      largest = std::max(largest, std::abs(a.rgba[i + channel] - b.rgba[i + channel]));
    difference.largest = std::max(difference.largest, largest);
    difference.pixels += largest > 0;
  }
  return difference;
}

} // namespace host
