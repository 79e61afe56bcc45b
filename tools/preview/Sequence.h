// Frames over time at a frame rate: an image sequence, a video, or both.
#pragma once

#include "Options.h"
#include "Session.h"

namespace preview
{

struct SequenceResult
{
  int frames = 0;
  double drawingSeconds = 0.0;
};

SequenceResult renderSequence(Session& session, const Options& options, double audioSeconds);

} // namespace preview
