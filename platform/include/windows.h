// The parts of the Win32 headers, on Linux, the add-on and its host use.
// Declarations only; names, values and signatures follow the Windows API.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3dgl/export.h"

#define WINAPI
#define STDMETHODCALLTYPE
// C linkage keeps the function's name unmangled, so it can be looked up by that name in the
// library.
#define STDAPI extern "C" D3DGL_API HRESULT

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using UINT8 = std::uint8_t;
using UINT64 = std::uint64_t;
using INT = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = int;
using FLOAT = float;
using SIZE_T = std::size_t;
using HRESULT = std::int32_t;
using WCHAR = wchar_t;
using LPCSTR = const char*;
using LPSTR = char*;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using LPVOID = void*;
using LPCVOID = const void*;
using HMODULE = void*;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

constexpr HRESULT S_OK = 0;
// Also a success: comparing a result with S_OK alone would take this for a failure.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

// The sign bit decides, so S_FALSE (1) succeeds and 0x80004005, negative once cast, does not.
constexpr bool SUCCEEDED(HRESULT hr)
{
  return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
  return hr < 0;
}

// The fields fill 16 bytes, 4 + 2 + 2 + 8, with no padding.
struct GUID
{
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b)
{
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
    return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i])
      return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b)
{
  return !(a == b);
}
inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
  return a == b;
}

struct RECT
{
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

#include "unknwn.h"

// Thread error codes
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
// Keeps the low 16 bits of the code and puts the Win32 facility 7 and the failure bit above them:
// 87 (0x57) becomes 0x80070057, which is E_INVALIDARG. Zero stays S_OK.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error)
{
  return error == 0 ? S_OK : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}
extern "C" D3DGL_API DWORD GetLastError();

// Strings
constexpr UINT CP_UTF8 = 65001;
// A wideLength of 0 only asks for the count needed; a second call with a buffer that large
// converts. A textLength of -1 includes the terminating zero, so "ab" counts 3. Returns 0 on
// failure, with the reason in GetLastError.
extern "C" D3DGL_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textLength, LPWSTR wide,
                                             int wideLength);

// Files
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

// COM
enum COINIT
{
  COINIT_APARTMENTTHREADED = 0x2,
  // Zero, so it can't be tested as a flag: CoInitializeEx takes a missing COINIT_APARTMENTTHREADED
  // bit to mean this.
  COINIT_MULTITHREADED = 0x0,
};
enum CLSCTX
{
  CLSCTX_INPROC_SERVER = 0x1,
};
// A success, S_FALSE included, needs its own CoUninitialize on the same thread; RPC_E_CHANGED_MODE
// adds no start and needs none.
extern "C" D3DGL_API HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
extern "C" D3DGL_API void CoUninitialize();
struct IUnknown; // declared here too, so that including unknwn.h first works
extern "C" D3DGL_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                              LPVOID* object);
