// Test support that the real platform lacks: a census of live objects, fault injection and
// a journal of device-context calls. Never used by the add-on itself.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "standin/export.h"

namespace standin
{

// Live COM objects made by the stand-ins, in all and by interface name ("ID3D11Buffer", ...).
STANDIN_API int liveObjects();
STANDIN_API int liveObjects(const std::string& interfaceName);
STANDIN_API std::map<std::string, int> census();

// Makes the occurrence-th next call of the named operation fail ("Map", "CreateBuffer",
// "CreateTexture2D", "D3DCompile", "CoCreateInstance", ...). The call returns E_FAIL.
STANDIN_API void failCall(const std::string& operation, int occurrence = 1);
STANDIN_API void clearFaults();

// Journal of device-context calls by name, in order ("VSGetShader", "Draw", ...).
STANDIN_API void startJournal();
STANDIN_API std::vector<std::string> stopJournal();

// The bytes most recently written through a Map/Unmap of a buffer of exactly `byteWidth`
// bytes (empty when there was none), e.g. the 560-byte scene constants of the last frame.
STANDIN_API std::vector<unsigned char> lastUpload(unsigned byteWidth);

// Counts of COM starts and ends on all threads, for checking that they pair up.
struct ComCounts
{
  int initializeSucceeded = 0;
  int uninitialize = 0;
};
STANDIN_API ComCounts comCounts();

} // namespace standin
