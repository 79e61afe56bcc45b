// MultiByteToWideChar for UTF-8 input. The output is one wchar_t per code point (see Utf8.h), so
// counts are in code points where Windows counts UTF-16 units; for text within the Basic
// Multilingual Plane the two agree.
#include <cstring>

#include <windows.h>

#include "LastError.h"
#include "Utf8.h"

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textLength, LPWSTR wide, int wideLength)
{
  if (codePage != CP_UTF8 || !text || textLength == 0 || textLength < -1 || wideLength < 0 || (wideLength > 0 && !wide))
  {
    d3dgl::setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags != 0)
  {
    d3dgl::setLastError(ERROR_INVALID_FLAGS);
    return 0;
  }

  // Length -1 means zero-terminated, and the terminating zero is converted and counted too.
  const std::size_t byteCount = textLength == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(textLength);
  const std::wstring converted = d3dgl::utf8ToWide(text, byteCount);
  const int needed = static_cast<int>(converted.size());

  if (wideLength == 0)
    return needed;
  if (needed > wideLength)
  {
    d3dgl::setLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wide, converted.data(), converted.size() * sizeof(wchar_t));
  return needed;
}
