/*
 * Calls the option parser directly, without starting the tool, and checks defaults, what turns a
 * run into a sequence, and which values are refused. The helper parse builds a command line from
 * plain strings for each test. The last test covers how preset names become file names.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Failure.h"
#include "Options.h"
#include "OutputFolder.h"

namespace
{
using namespace preview;

Options parse(std::vector<std::string> arguments)
{
  // The program name takes the first slot, as in main. It goes in before the pointers are
  // collected, because an insert can move the strings and leave earlier pointers dangling.
  arguments.insert(arguments.begin(), "orvane-preview");
  std::vector<const char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(argument.c_str());
  return parseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(PreviewOptions, NoArgumentsMeanStillsOfTheDemoAtTheDefaultSize)
{
  const Options options = parse({});
  EXPECT_TRUE(options.audioFile.empty());
  EXPECT_EQ(options.width, 960);
  EXPECT_EQ(options.height, 540);
  EXPECT_EQ(options.outDir, "preview");
  EXPECT_FALSE(options.sequence());
}

TEST(PreviewOptions, FramesVideoOrSwitchingMakeASequence)
{
  EXPECT_TRUE(parse({"--frames"}).sequence());
  EXPECT_TRUE(parse({"--video", "a.mp4"}).sequence());
  EXPECT_TRUE(parse({"--switch-every", "2"}).sequence());
  // A preset and an audio file alone still mean stills.
  EXPECT_FALSE(parse({"--preset", "3", "--audio", "a.wav"}).sequence());
}

TEST(PreviewOptions, ReadsSizesInEitherCase)
{
  const Options options = parse({"--size", "1280X720"});
  EXPECT_EQ(options.width, 1280);
  EXPECT_EQ(options.height, 720);
}

TEST(PreviewOptions, RejectsBadValuesWithAUsageFailure)
{
  // "nan" is worth its own case: it parses as a number, yet compares false with everything, so a
  // test such as "value <= 0" would let it pass.
  const std::vector<std::vector<std::string>> cases = {
    {"--size", "0x10"}, {"--size", "10x"}, {"--size", "9000x10"}, {"--size", "-5x5"}, {"--fps", "0"},
    {"--fps", "nan"},   {"--fps", "fast"}, {"--seconds", "-1"},   {"--start", "-2"},  {"--switch-every", "0"},
    {"--bogus"},        {"stray"},         {"--out", ""},         {"--audio"},
  };
  for (const auto& arguments : cases)
  {
    // Rows such as "--bogus" hold a single word, hence the size check.
    SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments[1] : ""));
    try
    {
      parse(arguments);
      // Reached only when nothing was thrown. An exception of another type passes the catch and
      // fails the test as well.
      ADD_FAILURE() << "accepted";
    }
    catch (const Failure& failure)
    {
      EXPECT_EQ(failure.code, exitUsage);
      EXPECT_EQ(std::string(failure.what()).find('\n'), std::string::npos) << "one line";
    }
  }
}

TEST(PreviewOptions, PresetFileNamesAreLowerCaseWithDashes)
{
  EXPECT_EQ(presetFileName(0, "Pastelllinien"), "preset-0-pastelllinien.png");
  EXPECT_EQ(presetFileName(2, "Liquid Emblem"), "preset-2-liquid-emblem.png");
  // With no usable character left in the name, the dash after the number goes too.
  EXPECT_EQ(presetFileName(7, " ?/ "), "preset-7.png");
}
} // namespace
