// UTF-8 to and from wide strings. wchar_t is 32 bits on Linux, so a wide string here holds one
// code point per wchar_t (UTF-32) where Windows would hold UTF-16 units.
#pragma once

#include <cstddef>
#include <string>

namespace d3dgl
{

// Decodes `length` bytes. Each ill-formed sequence (stray or missing continuation bytes, overlong
// forms, surrogates, values above U+10FFFF) becomes one U+FFFD per maximal invalid subpart.
std::wstring utf8ToWide(const char* text, std::size_t length);

// Encodes a zero-terminated wide string; false when it holds a value that is not a Unicode
// scalar value.
bool wideToUtf8(const wchar_t* wide, std::string& utf8);

} // namespace d3dgl
