// The calling thread's last Win32 error code, as GetLastError reports it.
#pragma once

#include <windows.h>

namespace standin
{

void setLastError(DWORD error);

} // namespace standin
