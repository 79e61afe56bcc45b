// Per-thread COM apartment state, shared by the COM entry points.
#pragma once

namespace standin
{

// True while the calling thread has started COM and not yet ended it.
bool comStartedOnThisThread();

} // namespace standin
