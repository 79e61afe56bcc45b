// Per-thread COM apartment state, shared by the COM entry points.
#pragma once

namespace d3dgl
{

// True while the calling thread has started COM and not yet ended it.
bool comStartedOnThisThread();

} // namespace d3dgl
