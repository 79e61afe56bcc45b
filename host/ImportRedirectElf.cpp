/*
 * Finds the slots through which a loaded x86-64 ELF library calls an imported function and
 * redirects them. The constructor goes from the dlopen handle to the link map, reads the dynamic
 * section, notes the read-only range and collects the matching slots with their present values,
 * and only then lets writeSlots change them. write is used both for redirecting and for restoring,
 * and relies on the range the constructor stored.
 */
#include "ImportRedirect.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace host
{
namespace
{
struct DynamicTables
{
  const ElfW(Sym) * symbols = nullptr;
  const char* strings = nullptr;
  const ElfW(Rela) * pltRelocations = nullptr;
  std::size_t pltBytes = 0;
  const ElfW(Rela) * relocations = nullptr;
  std::size_t relocationBytes = 0;
};

// The loader leaves the dynamic section's addresses relocated on most targets and as offsets on some.
template <class T>
const T* loaded(const link_map& map, ElfW(Addr) value)
{
  // A value below the load address can only be an offset: with the library at 0x7f0000000000,
  // 0x3a0 becomes 0x7f00000003a0, while 0x7f00000003a0 is kept as it is.
  return reinterpret_cast<const T*>(value < map.l_addr ? map.l_addr + value : value);
}

DynamicTables tablesOf(const link_map& map)
{
  DynamicTables tables;
  // The entries come in no order to rely on, so table addresses and sizes are gathered separately.
  // A tag that is absent leaves its field null or zero.
  for (const ElfW(Dyn)* entry = map.l_ld; entry->d_tag != DT_NULL; ++entry)
  {
    switch (entry->d_tag)
    {
    case DT_SYMTAB: tables.symbols = loaded<ElfW(Sym)>(map, entry->d_un.d_ptr); break;
    case DT_STRTAB: tables.strings = loaded<char>(map, entry->d_un.d_ptr); break;
    case DT_JMPREL: tables.pltRelocations = loaded<ElfW(Rela)>(map, entry->d_un.d_ptr); break;
    case DT_PLTRELSZ: tables.pltBytes = entry->d_un.d_val; break;
    case DT_RELA: tables.relocations = loaded<ElfW(Rela)>(map, entry->d_un.d_ptr); break;
    case DT_RELASZ: tables.relocationBytes = entry->d_un.d_val; break;
    default: break;
    }
  }
  return tables;
}

bool importsSymbol(const DynamicTables& tables, const ElfW(Rela) & relocation, const std::string& symbol)
{
  // These two types fill a slot with a symbol's plain address: JUMP_SLOT for calls through the
  // PLT, GLOB_DAT for addresses read from the GOT. Other types are passed over.
  const auto type = ELF64_R_TYPE(relocation.r_info);
  if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT)
    return false;
  const ElfW(Sym)& entry = tables.symbols[ELF64_R_SYM(relocation.r_info)];
  return symbol == tables.strings + entry.st_name;
}

// The part of the library that the loader made read-only after relocating it.
struct ReadOnlyAfterRelocation
{
  ElfW(Addr) base;
  ElfW(Addr) begin = 0;
  ElfW(Addr) end = 0;
};

int findRelro(dl_phdr_info* info, size_t, void* data)
{
  // dl_iterate_phdr calls this for each loaded object; 0 goes on to the next one and 1 stops at
  // the library sought. Without a PT_GNU_RELRO header the range stays empty, and write then
  // changes no protection.
  auto* range = static_cast<ReadOnlyAfterRelocation*>(data);
  if (info->dlpi_addr != range->base)
    return 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
  {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_GNU_RELRO)
    {
      range->begin = info->dlpi_addr + header.p_vaddr;
      range->end = range->begin + header.p_memsz;
    }
  }
  return 1;
}

} // namespace

bool ImportRedirect::write(void** address, void* value) const
{
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  // mprotect wants a page boundary: with 4096-byte pages, a slot at 0x5018 gives 0x5000.
  void* pageStart = reinterpret_cast<void*>(at & ~(page - 1));
  const bool readOnly = at >= relroBegin && at < relroEnd;
  if (readOnly && mprotect(pageStart, page, PROT_READ | PROT_WRITE) != 0)
    return false;
  *address = value;
  if (readOnly)
    mprotect(pageStart, page, PROT_READ);
  return true;
}

ImportRedirect::ImportRedirect(void* library, const std::string& symbol, void* replacement)
{
  link_map* map = nullptr;
  if (!library || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map)
    throw std::runtime_error("cannot inspect the loaded library");
  const DynamicTables tables = tablesOf(*map);
  if (!tables.symbols || !tables.strings)
    throw std::runtime_error("the library has no dynamic symbols");

  // Must be known before writeSlots runs, since write decides by this range whether to unlock a
  // page.
  ReadOnlyAfterRelocation relro{map->l_addr};
  dl_iterate_phdr(findRelro, &relro);
  relroBegin = relro.begin;
  relroEnd = relro.end;

  // A function both called and taken by address can have a slot in either list, so both are
  // searched.
  const std::pair<const ElfW(Rela)*, std::size_t> lists[] = {{tables.pltRelocations, tables.pltBytes},
                                                             {tables.relocations, tables.relocationBytes}};
  for (const auto& [list, bytes] : lists)
  {
    for (std::size_t i = 0; list && i < bytes / sizeof(ElfW(Rela)); ++i)
    {
      if (!importsSymbol(tables, list[i], symbol))
        continue;
      auto** address = reinterpret_cast<void**>(map->l_addr + list[i].r_offset);
      // Originals are all read before the first write, so even a slot listed twice keeps its true
      // old value.
      slots.push_back({address, *address});
    }
  }
  writeSlots(symbol, replacement);
}

} // namespace host
