// What an ELF library and a DLL share: every slot found is rewritten, or none is, and each gets
// its old value back on destruction.
#include "ImportRedirect.h"

#include <stdexcept>

namespace host
{

void ImportRedirect::writeSlots(const std::string& symbol, void* replacement)
{
  if (slots.empty())
    throw std::runtime_error("the library does not import " + symbol);
  for (std::size_t written = 0; written < slots.size(); ++written)
  {
    if (write(slots[written].address, replacement))
      continue;
    for (std::size_t undo = 0; undo < written; ++undo)
      write(slots[undo].address, slots[undo].original);
    throw std::runtime_error("cannot write the import slot of " + symbol);
  }
}

ImportRedirect::~ImportRedirect()
{
  for (const Slot& slot : slots)
    write(slot.address, slot.original);
}

} // namespace host
