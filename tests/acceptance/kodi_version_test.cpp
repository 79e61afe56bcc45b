// Versions are ordered as Kodi orders them when it checks an add-on's imports and API versions.
#include <gtest/gtest.h>

#include "KodiVersion.h"

namespace
{
using host::KodiVersion;

TEST(KodiVersion, OrdersAsKodiDoes)
{
  struct Case
  {
    const char* lower;
    const char* higher;
  };
  const Case cases[] = {
    {"2.0.2", "2.0.3"},
    {"2.0.9", "2.0.10"}, // digits compare as numbers
    {"4.0.0", "5.0.0"},
    {"1.0", "1.0.0"},         // a part more is later
    {"5.0.0~beta1", "5.0.0"}, // '~' comes before the end
    {"5.0.0~alpha", "5.0.0~beta"},
    {"5.0.0", "5.0.0+git1"},
    {"5.0.0", "5.0.0a"},
    {"2.0.0", "1:1.0.0"}, // the epoch first
    {"2.0.0", "2.0.0-1"}, // then the revision
    {"2.0.0-1", "2.0.0-2"},
    {"99999999999999999999.0", "100000000000000000000.0"}, // numbers of any length
  };
  for (const Case& c : cases)
  {
    const KodiVersion lower(c.lower);
    const KodiVersion higher(c.higher);
    EXPECT_TRUE(lower < higher) << c.lower << " < " << c.higher;
    EXPECT_TRUE(higher > lower) << c.higher << " > " << c.lower;
    EXPECT_TRUE(lower != higher) << c.lower << " != " << c.higher;
  }
}

TEST(KodiVersion, EqualAsKodiReadsThem)
{
  const std::pair<const char*, const char*> cases[] = {
    {"1.0", "1.00"},      {"1.1", "1.01"},     {"5.0.0A", "5.0.0a"}, // case is folded
    {"", "0.0.0"},        {"2.0 .1", "0.0.0"},                       // a character Kodi does not allow: no version
    {"0:2.0.0", "2.0.0"},
  };
  for (const auto& [a, b] : cases)
    EXPECT_TRUE(KodiVersion(a) == KodiVersion(b)) << '"' << a << "\" == \"" << b << '"';
}

TEST(KodiVersion, PrintsAndTellsEmptyAsKodiDoes)
{
  EXPECT_EQ(KodiVersion("1:2.0.0-3").text(), "1:2.0.0-3");
  EXPECT_EQ(KodiVersion("2.0.0-b!d").text(), "2.0.0"); // a revision with a character not allowed is dropped
  EXPECT_EQ(KodiVersion("5.0.0~RC1").text(), "5.0.0~rc1");
  EXPECT_TRUE(KodiVersion("").empty());
  EXPECT_TRUE(KodiVersion("0.0.0").empty());
  EXPECT_FALSE(KodiVersion("0.0.0-1").empty());
  EXPECT_FALSE(KodiVersion("0.0").empty());
}

} // namespace
