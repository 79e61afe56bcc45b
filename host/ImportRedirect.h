// Points one imported function of one loaded library at a replacement, for that library alone:
// its own import slots are rewritten (an ELF library's relocation slots, a Windows DLL's import
// address table), so the rest of the process (the host, the graphics driver and its threads) keeps
// calling the real function. The slots get their old value back on destruction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host
{

class ImportRedirect
{
public:
  // `library` is a handle from dlopen or LoadLibrary. Throws std::runtime_error when the library
  // does not import `symbol` or its slots cannot be written.
  ImportRedirect(void* library, const std::string& symbol, void* replacement);
  ~ImportRedirect();
  ImportRedirect(const ImportRedirect&) = delete;
  ImportRedirect& operator=(const ImportRedirect&) = delete;

private:
  struct Slot
  {
    void** address;
    void* original;
  };
  bool write(void** address, void* value) const;
  // Points every slot found at `replacement`; throws, with none of them changed, when there is
  // none or one cannot be written.
  void writeSlots(const std::string& symbol, void* replacement);

  std::vector<Slot> slots;
#ifndef _WIN32
  std::uintptr_t relroBegin = 0; // the slots' pages the loader made read-only after relocating
  std::uintptr_t relroEnd = 0;
#endif
};

} // namespace host
