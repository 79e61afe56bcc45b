/*
 * Only the exact value "0" turns folding off; "00" or "false" keeps it on.
 */
#include "d3d11/Settings.h"

#include <cstdlib>
#include <cstring>

namespace d3dgl
{

bool branchFoldingFromEnvironment()
{
  const char* value = std::getenv("ORVANE_BRANCH_FOLDING");
  return !value || std::strcmp(value, "0") != 0;
}

} // namespace d3dgl
