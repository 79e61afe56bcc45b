/*
 * Splits a version text into epoch, upstream and revision once, at construction, and orders
 * versions by those parts in that sequence. Each part is compared by walking both texts together,
 * alternating between runs of symbols and runs of digits, until a difference decides. Text that
 * cannot be used is replaced during construction, so comparing never fails.
 */
#include "KodiVersion.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace host
{
namespace
{
bool allowed(const std::string& part)
{
  return std::all_of(part.begin(), part.end(),
                     [](unsigned char c)
                     { return std::isalnum(c) || c == '.' || c == '+' || c == '_' || c == '@' || c == '~'; });
}

bool isDigit(char c)
{
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The order of two characters that are not digits: '~' first, then by character code.
int compareSymbols(char a, char b)
{
  if (a == b)
    return 0;
  if (a == '~')
    return -1;
  if (b == '~')
    return 1;
  return static_cast<unsigned char>(a) < static_cast<unsigned char>(b) ? -1 : 1;
}

// Compares the runs of digits at a and b as numbers, of any length, and moves past them.
int compareNumbers(const char*& a, const char*& b)
{
  // Without leading zeros, the longer run is the larger number and equal lengths compare as text.
  // No conversion takes place, so no run can overflow: "10" beats "9" by length, and "007" equals
  // "7".
  while (*a == '0')
    ++a;
  while (*b == '0')
    ++b;
  const char* startA = a;
  const char* startB = b;
  while (isDigit(*a))
    ++a;
  while (isDigit(*b))
    ++b;
  const std::string numberA(startA, a);
  const std::string numberB(startB, b);
  if (numberA.size() != numberB.size())
    return numberA.size() < numberB.size() ? -1 : 1;
  return numberA.compare(numberB) < 0 ? -1 : (numberA == numberB ? 0 : 1);
}

// One part of a version against the same part of another, Debian's way.
int comparePart(const std::string& partA, const std::string& partB)
{
  const char* a = partA.c_str();
  const char* b = partB.c_str();
  while (*a && *b)
  {
    for (; *a && *b && !isDigit(*a) && !isDigit(*b); ++a, ++b)
      if (const int order = compareSymbols(*a, *b))
        return order;
    // One side has a digit where the other has a symbol: '~' comes first, otherwise the digit
    // does, so "1.0" is before "1.a".
    if (*a && *b && isDigit(*a) != isDigit(*b))
    {
      if (*a == '~')
        return -1;
      if (*b == '~')
        return 1;
      return isDigit(*a) ? -1 : 1;
    }
    if (const int order = compareNumbers(a, b))
      return order;
  }
  // "1.0" against "1.0~beta" ends here with "~beta" left over, which makes "1.0" the later one.
  if (!*a && !*b)
    return 0;
  // The longer one is later, unless what is left begins with '~'.
  if (*a)
    return *a == '~' ? -1 : 1;
  return *b == '~' ? 1 : -1;
}
} // namespace

KodiVersion::KodiVersion(const std::string& text) : upstream(text.empty() ? "0.0.0" : text)
{
  std::transform(upstream.begin(), upstream.end(), upstream.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The epoch goes before the dash is looked for: "1:2.0-RC1" becomes epoch 1, upstream "2.0",
  // revision "rc1". An epoch that is no number reads as 0.
  if (const size_t colon = upstream.find(':'); colon != std::string::npos)
  {
    epoch = std::strtol(upstream.c_str(), nullptr, 10);
    upstream.erase(0, colon + 1);
  }
  if (const size_t dash = upstream.find('-'); dash != std::string::npos)
  {
    revision = upstream.substr(dash + 1);
    upstream.erase(dash);
    // The split is at the first dash, and a dash is not an allowed character, so "1.0-2-3" loses
    // its whole revision.
    if (!allowed(revision))
      revision.clear();
  }
  if (!allowed(upstream))
    upstream = "0.0.0";
}

std::string KodiVersion::text() const
{
  std::string out = epoch ? std::to_string(epoch) + ":" : std::string();
  out += upstream;
  if (!revision.empty())
    out += "-" + revision;
  return out;
}

bool KodiVersion::empty() const
{
  return epoch == 0 && upstream == "0.0.0" && revision.empty();
}

int KodiVersion::compare(const KodiVersion& a, const KodiVersion& b)
{
  if (a.epoch != b.epoch)
    return a.epoch < b.epoch ? -1 : 1;
  if (const int order = comparePart(a.upstream, b.upstream))
    return order;
  // A missing revision compares as empty text, so "1.0" is before "1.0-1".
  return comparePart(a.revision, b.revision);
}

} // namespace host
