/*
 * Keeps one Win32 error code per thread, so threads never overwrite each other's.
 */
#include "LastError.h"

namespace
{
thread_local DWORD lastError = 0;
}

namespace d3dgl
{

void setLastError(DWORD error)
{
  lastError = error;
}

} // namespace d3dgl

DWORD GetLastError()
{
  return lastError;
}
