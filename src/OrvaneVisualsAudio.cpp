// The audio stream, on Kodi's audio thread: both calls hold audioMutex for their whole body.
#include "OrvaneVisuals.h"

bool OrvaneVisuals::AudioStart(int channels, int samplesPerSec, int /*bitsPerSample*/)
{
  std::lock_guard<std::mutex> lock(audioMutex);
  analyser.reset(channels, samplesPerSec);
  // The render thread owns the scene state; it clears it at its next frame, from this moment.
  audioRestartPending = true;
  audioRestartTime = std::chrono::steady_clock::now();
  return true;
}

void OrvaneVisuals::AudioData(const float* audioData, size_t audioDataLength)
{
  std::lock_guard<std::mutex> lock(audioMutex);
  analyser.process(audioData, audioDataLength);
}
