// Kodi's setting-change call with any name and any value text, through the host: the preset
// changes exactly when the name is "preset" and the text reads (as atoi does) as 0..6.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KodiHost.h"

namespace
{
// The leading integer of `text` as atoi reads it, saturated far outside the preset range.
long long leadingInteger(const std::string& text)
{
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value < 1000000 ? value * 10 + (text[i] - '0') : value;
  return negative ? -value : value;
}

host::KodiHost& addon()
{
  static host::KodiHost host(ORVANE_ADDON_DIR);
  if (!host.created() && host.create(host::InstanceProperties{}) != ADDON_STATUS_OK)
    std::abort();
  return host;
}
} // namespace

// Loads the add-on before the first input, so its coverage counters are known from the start.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  addon();
  return 0;
}

// Input: a name, a zero byte, then the value text. Without a zero byte the name is "preset".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  host::KodiHost& host = addon();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string name = split == std::string::npos ? "preset" : input.substr(0, split);
  // The value crosses the C interface as a zero-terminated text.
  std::string text = split == std::string::npos ? input : input.substr(split + 1);
  text = text.substr(0, text.find('\0'));

  const int before = host.activePreset();
  const ADDON_STATUS status = host.changeSetting(name, text);
  const int after = host.activePreset();

  if (name != "preset")
  {
    if (status != ADDON_STATUS_OK || after != before)
      std::abort();
    return 0;
  }
  const long long expected = leadingInteger(text);
  const bool valid = expected >= 0 && expected <= 6;
  if (status != (valid ? ADDON_STATUS_OK : ADDON_STATUS_UNKNOWN))
    std::abort();
  if (after != (valid ? expected : before))
    std::abort();
  return 0;
}
