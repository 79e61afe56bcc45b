/*
 * Does for a Windows DLL what the redirect needs from its platform: it walks the import directory
 * of the mapped image, collects the address table slots bound to the wanted name, and passes them
 * to writeSlots. The importing module's name is not compared, so a function of that name counts
 * from whichever DLL it comes.
 */
#include "ImportRedirect.h"

#include <stdexcept>

#include <windows.h>

namespace host
{
namespace
{
template <class T>
T* at(unsigned char* image, DWORD offset)
{
  // Offsets in the headers are relative to the image base, so they hold only for a mapped module.
  return reinterpret_cast<T*>(image + offset);
}
} // namespace

bool ImportRedirect::write(void** address, void* value) const
{
  DWORD previous = 0;
  if (!VirtualProtect(address, sizeof *address, PAGE_READWRITE, &previous))
    return false;
  *address = value;
  // Gives the page its earlier protection back; the last argument is needed because VirtualProtect
  // fails without a place for the old value.
  VirtualProtect(address, sizeof *address, previous, &previous);
  return true;
}

ImportRedirect::ImportRedirect(void* library, const std::string& symbol, void* replacement)
{
  // A module's handle is the address its image is mapped at.
  auto* image = static_cast<unsigned char*>(library);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  if (!image || dos->e_magic != IMAGE_DOS_SIGNATURE)
    throw std::runtime_error("cannot inspect the loaded library");
  const auto* headers = at<const IMAGE_NT_HEADERS>(image, static_cast<DWORD>(dos->e_lfanew));
  if (headers->Signature != IMAGE_NT_SIGNATURE)
    throw std::runtime_error("cannot inspect the loaded library");
  const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0)
    throw std::runtime_error("the library imports nothing");

  // A descriptor with a zero Name ends the array.
  for (const auto* module = at<const IMAGE_IMPORT_DESCRIPTOR>(image, imports.VirtualAddress); module->Name; ++module)
  {
    // The lookup table keeps the names; the address table beside it holds what the loader bound.
    const DWORD lookup = module->OriginalFirstThunk ? module->OriginalFirstThunk : module->FirstThunk;
    const auto* names = at<const IMAGE_THUNK_DATA>(image, lookup);
    auto* bound = at<IMAGE_THUNK_DATA>(image, module->FirstThunk);
    // Both tables advance together, as the entry at one index of each belongs to the same
    // function.
    for (; names->u1.AddressOfData; ++names, ++bound)
    {
      // An import by ordinal carries no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
        continue;
      const auto* byName = at<const IMAGE_IMPORT_BY_NAME>(image, static_cast<DWORD>(names->u1.AddressOfData));
      if (symbol != reinterpret_cast<const char*>(byName->Name))
        continue;
      auto** address = reinterpret_cast<void**>(&bound->u1.Function);
      slots.push_back({address, *address});
    }
  }
  writeSlots(symbol, replacement);
}

} // namespace host
