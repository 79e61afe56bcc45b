#include "LastError.h"

namespace
{
thread_local DWORD lastError = 0;
}

namespace standin
{

void setLastError(DWORD error) { lastError = error; }

} // namespace standin

DWORD GetLastError() { return lastError; }
