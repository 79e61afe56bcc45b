// The preset interface, driven through the host exactly as Kodi drives it.
#include <set>

#include <gtest/gtest.h>

#include "KodiHost.h"

namespace
{
// The position of a name is its preset index. The list serves both as the expected answer of the
// host and as the source of the names in presetLine, so a reordering changes both.
const std::vector<std::string> presetNames = {"Pastelllinien", "Resonance", "Liquid Emblem", "Klangarchiv",
                                              "Lichtgewebe",   "Eclipse",   "Gravity"};

// Each test gets a newly created host that is never started, so presets are exercised without a
// device or a frame, and the log and the count of setting writes begin empty.
class Presets : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_EQ(host.create({}), ADDON_STATUS_OK); }

  // The index is not checked here and must lie in 0..6.
  std::string presetLine(int index) const
  {
    return "Orvane-Visuals: preset " + std::to_string(index) + " (" + presetNames[index] + ")";
  }

  host::KodiHost host{ORVANE_ADDON_DIR};
};

TEST_F(Presets, ListsTheSevenNamesInOrder)
{
  EXPECT_EQ(host.presets(), presetNames);
  EXPECT_EQ(host.activePreset(), 0);
}

TEST_F(Presets, LoadPersistsAndLogs)
{
  EXPECT_TRUE(host.loadPreset(2));
  EXPECT_EQ(host.activePreset(), 2);
  EXPECT_EQ(host.settings.at("preset"), 2);
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_EQ(host.log[0].level, ADDON_LOG_INFO);
  EXPECT_EQ(host.log[0].text, "Orvane-Visuals: preset 2 (Liquid Emblem)");

  // The active preset again: written and logged again.
  EXPECT_TRUE(host.loadPreset(2));
  EXPECT_EQ(host.settingWrites, 2);
  EXPECT_EQ(host.log.size(), 2u);
}

TEST_F(Presets, OutOfRangeIndexChangesNothing)
{
  ASSERT_TRUE(host.loadPreset(5));
  const auto logged = host.log.size();
  // 7 is the first index past the end. The last value is the smallest int, written as a
  // subtraction because 2147483648 does not fit an int literal.
  for (int index : {7, -1, 1000, -2147483647 - 1})
  {
    EXPECT_FALSE(host.loadPreset(index)) << index;
    EXPECT_EQ(host.activePreset(), 5);
  }
  // The single write is that of loadPreset(5) above; the four refused calls add none.
  EXPECT_EQ(host.settingWrites, 1);
  EXPECT_EQ(host.log.size(), logged);
}

TEST_F(Presets, NextAndPreviousWrapAroundAndPersist)
{
  // The host starts on preset 0, so the first step gives 1 and the seventh wraps from 6 to 0. The
  // second loop starts from that 0 and wraps to 6 at once.
  for (int expected : {1, 2, 3, 4, 5, 6, 0})
  {
    EXPECT_TRUE(host.nextPreset());
    EXPECT_EQ(host.activePreset(), expected);
    EXPECT_EQ(host.settings.at("preset"), expected);
    EXPECT_EQ(host.log.back().text, presetLine(expected));
  }
  for (int expected : {6, 5, 4, 3, 2, 1, 0})
  {
    EXPECT_TRUE(host.prevPreset());
    EXPECT_EQ(host.activePreset(), expected);
    EXPECT_EQ(host.settings.at("preset"), expected);
    EXPECT_EQ(host.log.back().text, presetLine(expected));
  }
  // Seven steps forward and seven back, each written once, the wrapping ones included.
  EXPECT_EQ(host.settingWrites, 14);
}

TEST_F(Presets, RandomNeverRepeatsAndReachesEveryOtherPreset)
{
  std::set<int> steps;
  for (int call = 0; call < 600; ++call)
  {
    const int before = host.activePreset();
    ASSERT_TRUE(host.randomPreset());
    const int after = host.activePreset();
    ASSERT_NE(after, before);
    ASSERT_GE(after, 0);
    ASSERT_LE(after, 6);
    EXPECT_EQ(host.settings.at("preset"), after);
    // Records how far the choice moved, as a forward distance around the ring of seven. Going from
    // 5 to 2 gives (2 - 5 + 7) % 7 = 4; adding 7 keeps the remainder from being negative. A
    // distance of 0 would be a repeat, which the assertion above already rules out.
    steps.insert((after - before + 7) % 7);
  }
  EXPECT_EQ(steps, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Presets, LockIsReportedButDoesNotStopSelection)
{
  EXPECT_FALSE(host.isLocked());
  EXPECT_TRUE(host.lockPreset());
  EXPECT_TRUE(host.isLocked());

  EXPECT_TRUE(host.loadPreset(3));
  EXPECT_EQ(host.activePreset(), 3);
  EXPECT_TRUE(host.nextPreset());
  EXPECT_EQ(host.activePreset(), 4);
  EXPECT_TRUE(host.prevPreset());
  EXPECT_EQ(host.activePreset(), 3);
  EXPECT_TRUE(host.randomPreset());
  EXPECT_NE(host.activePreset(), 3);
  EXPECT_TRUE(host.isLocked());

  // The same call that locked now unlocks: lockPreset toggles.
  EXPECT_TRUE(host.lockPreset());
  EXPECT_FALSE(host.isLocked());
}

TEST_F(Presets, SettingChangeReadsTheLeadingNumber)
{
  struct Case
  {
    std::string text;
    ADDON_STATUS status;
    int activeAfter;
  };
  // The cases run in order on one host, so a refused text must leave the preset of the case before
  // it: "12" and "-1" keep the 4, and the last three keep the 5 from "5abc". Cut to 32 bits,
  // 4294967298 and -4294967294 would both become 2, a valid preset, which is why those two were
  // picked. Inserting or moving a case can change what its successors expect.
  const Case cases[] = {
    {"4", ADDON_STATUS_OK, 4},
    {"12", ADDON_STATUS_UNKNOWN, 4},
    {"-1", ADDON_STATUS_UNKNOWN, 4},
    {"3.9", ADDON_STATUS_OK, 3},
    {"no number", ADDON_STATUS_OK, 0},
    {"  +6", ADDON_STATUS_OK, 6},
    {"", ADDON_STATUS_OK, 0},
    {"5abc", ADDON_STATUS_OK, 5},
    // Far beyond int: out of range, not a wrap-around into 0..6.
    {"4294967298", ADDON_STATUS_UNKNOWN, 5},
    {"-4294967294", ADDON_STATUS_UNKNOWN, 5},
    {"99999999999999999999999999", ADDON_STATUS_UNKNOWN, 5},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(host.changeSetting("preset", c.text), c.status) << '"' << c.text << '"';
    EXPECT_EQ(host.activePreset(), c.activeAfter) << '"' << c.text << '"';
  }
  // The same rules hold when the value arrives as a number instead of text.
  EXPECT_EQ(host.changeSetting("preset", 2), ADDON_STATUS_OK);
  EXPECT_EQ(host.activePreset(), 2);
  EXPECT_EQ(host.changeSetting("preset", 9), ADDON_STATUS_UNKNOWN);
  EXPECT_EQ(host.activePreset(), 2);

  // Not written back, not logged.
  EXPECT_EQ(host.settingWrites, 0);
  EXPECT_TRUE(host.log.empty());
}

TEST_F(Presets, OtherSettingsAreAcceptedAndIgnored)
{
  // The names differ from "preset" in case, by a letter more or by a letter less, so only an exact
  // comparison passes. The value 3 is a valid preset, so a name matched by mistake would show as a
  // changed active preset.
  for (const std::string name : {"Preset", "presets", "prese", "", "volume"})
  {
    EXPECT_EQ(host.changeSetting(name, "3"), ADDON_STATUS_OK) << name;
    EXPECT_EQ(host.activePreset(), 0) << name;
  }
}

// Stands outside the fixture because it concerns no preset, and it too asks a host that was
// created but not started.
TEST(Entry, DefaultsOfTheKitAnswerKodi)
{
  host::KodiHost host{ORVANE_ADDON_DIR};
  ASSERT_EQ(host.create({}), ADDON_STATUS_OK);
  EXPECT_TRUE(host.isDirty());
  EXPECT_EQ(host.syncDelay(), 0);
}

} // namespace
