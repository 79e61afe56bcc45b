// One still per preset, each shown after the same warm-up and a settled cross-fade, plus a
// contact sheet when all presets were rendered.
#pragma once

#include "Options.h"
#include "Session.h"

namespace preview
{

// Returns the number of stills written.
int renderStills(Session& session, const Options& options);

} // namespace preview
