// The visualization instance base the add-on is written against: the kit's own when the kit
// speaks generation 5 of the visualization API (Init/DeInit/AudioStart/AudioStop/
// AudioGetSyncDelay), and an adapter onto generation 4 (Start/Stop/GetSyncDelay) otherwise,
// so the same add-on runs in Kodi 20/21 and in Kodi 22.
#pragma once

#include <kodi/addon-instance/Visualization.h>

#include <string>

namespace orvane
{

#if ORVANE_KIT_GENERATION >= 5

using VisualizationBase = kodi::addon::CInstanceVisualization;

#else

class ATTR_DLL_LOCAL VisualizationBase : public kodi::addon::CInstanceVisualization
{
public:
  // Generation-5 operations, with the kit's defaults.
  virtual bool Init() { return true; }
  virtual void DeInit() {}
  virtual bool AudioStart(int /*channels*/, int /*samplesPerSec*/, int /*bitsPerSample*/) { return true; }
  virtual void AudioStop() {}
  virtual int AudioGetSyncDelay() { return 0; }

  // Generation 4 calls Start for every stream between one start of the visualization and its
  // Stop; Init belongs to the span, so it runs once, and a failed Init is not retried on top
  // of the objects it left until Stop has released them.
  bool Start(int channels, int samplesPerSec, int bitsPerSample, const std::string& /*songName*/) final
  {
    if (!spanStarted)
    {
      spanStarted = true;
      initialized = Init();
    }
    if (!initialized)
      return false;
    return AudioStart(channels, samplesPerSec, bitsPerSample);
  }

  void Stop() final
  {
    DeInit();
    spanStarted = false;
    initialized = false;
  }

  int GetSyncDelay() final { return AudioGetSyncDelay(); }

private:
  bool spanStarted = false;
  bool initialized = false;
};

#endif

} // namespace orvane
