// A version as Kodi reads and orders add-on and API versions: [epoch:]upstream[-revision], case
// folded, with the parts compared as Debian compares versions (runs of digits as numbers, other
// characters one by one, '~' before anything, even the end). Kodi takes an empty version, or one
// with characters it does not allow, for 0.0.0, which is also what an add-on reports for an API it
// does not use.
#pragma once

#include <string>

namespace host
{

class KodiVersion
{
public:
  explicit KodiVersion(const std::string& text = "");

  // As Kodi prints it in its log.
  std::string text() const;
  // 0.0.0 with no epoch and no revision.
  bool empty() const;

  friend bool operator<(const KodiVersion& a, const KodiVersion& b) { return compare(a, b) < 0; }
  friend bool operator>(const KodiVersion& a, const KodiVersion& b) { return compare(a, b) > 0; }
  friend bool operator<=(const KodiVersion& a, const KodiVersion& b) { return compare(a, b) <= 0; }
  friend bool operator>=(const KodiVersion& a, const KodiVersion& b) { return compare(a, b) >= 0; }
  friend bool operator==(const KodiVersion& a, const KodiVersion& b) { return compare(a, b) == 0; }
  friend bool operator!=(const KodiVersion& a, const KodiVersion& b) { return compare(a, b) != 0; }

private:
  static int compare(const KodiVersion& a, const KodiVersion& b);

  long epoch = 0;
  std::string upstream;
  std::string revision;
};

} // namespace host
