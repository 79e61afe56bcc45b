// The layer's settings, read from the environment (the README lists them).
#pragma once

namespace d3dgl
{

// ORVANE_BRANCH_FOLDING: "0" draws every pixel program as compiled; anything else, or nothing,
// tailors it to its constants at each draw. Read by each device as it is made.
bool branchFoldingFromEnvironment();

} // namespace d3dgl
