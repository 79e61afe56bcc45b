/*
 * Converts between UTF-8 and wide strings with one code point per wchar_t. Decoding refuses no
 * input: classify tells utf8ToWide how long a sequence should be and which second bytes it admits,
 * and a sequence that breaks off becomes a replacement character. Encoding is strict instead, and
 * wideToUtf8 stops at the first value that UTF-8 can't carry.
 */
#include "Utf8.h"

namespace d3dgl
{
namespace
{

constexpr wchar_t replacementCharacter = 0xFFFD;

// Length of the sequence a lead byte opens and the range its first continuation byte must lie
// in; the narrowed ranges after E0, ED, F0 and F4 exclude overlong forms, surrogates and values
// above U+10FFFF. Length 0 marks a byte that can never start a sequence.
struct LeadByte
{
  int length;
  unsigned char low;
  unsigned char high;
};

LeadByte classify(unsigned char lead)
{
  // C0 and C1 are left out: they could only open overlong forms of values below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF)
    return {2, 0x80, 0xBF};
  if (lead == 0xE0)
    return {3, 0xA0, 0xBF};
  if (lead == 0xED)
    return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF)
    return {3, 0x80, 0xBF};
  if (lead == 0xF0)
    return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3)
    return {4, 0x80, 0xBF};
  if (lead == 0xF4)
    return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

} // namespace

std::wstring utf8ToWide(const char* text, std::size_t length)
{
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::wstring wide;
  // Enough for any input, since each pass takes at least one byte and adds one character.
  wide.reserve(length);

  std::size_t at = 0;
  while (at < length)
  {
    const unsigned char lead = bytes[at];
    if (lead < 0x80)
    {
      wide.push_back(static_cast<wchar_t>(lead));
      ++at;
      continue;
    }

    const LeadByte form = classify(lead);
    if (form.length == 0)
    {
      wide.push_back(replacementCharacter);
      ++at;
      continue;
    }

    // Keeps the lead's payload bits: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 82 AC
    // gives 0x2, then 0x82, then 0x20AC.
    char32_t codePoint = lead & (0xFF >> (form.length + 1));
    int taken = 1;
    while (taken < form.length && at + taken < length)
    {
      const unsigned char next = bytes[at + taken];
      const unsigned char low = taken == 1 ? form.low : 0x80;
      const unsigned char high = taken == 1 ? form.high : 0xBF;
      // The byte that doesn't fit isn't taken, so the next pass reads it as a lead: E2 41 yields
      // U+FFFD and then A.
      if (next < low || next > high)
        break;
      codePoint = (codePoint << 6) | (next & 0x3F);
      ++taken;
    }

    wide.push_back(taken == form.length ? static_cast<wchar_t>(codePoint) : replacementCharacter);
    at += taken;
  }
  return wide;
}

// On false, utf8 keeps what was encoded before the refused value.
bool wideToUtf8(const wchar_t* wide, std::string& utf8)
{
  utf8.clear();
  for (; *wide; ++wide)
  {
    // A negative wchar_t turns into a value above 0x10FFFF here and is refused below.
    const auto codePoint = static_cast<char32_t>(*wide);
    if (codePoint < 0x80)
    {
      utf8.push_back(static_cast<char>(codePoint));
    }
    else if (codePoint < 0x800)
    {
      utf8.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    else if (codePoint < 0x10000)
    {
      if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        return false;
      utf8.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    else if (codePoint <= 0x10FFFF)
    {
      utf8.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
      utf8.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    else
    {
      return false;
    }
  }
  return true;
}

} // namespace d3dgl
