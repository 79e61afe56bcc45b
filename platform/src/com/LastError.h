// The calling thread's last Win32 error code, as GetLastError reports it.
#pragma once

#include <windows.h>

namespace d3dgl
{

void setLastError(DWORD error);

} // namespace d3dgl
