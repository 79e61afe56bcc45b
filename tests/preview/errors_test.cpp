/*
 * Runs the tool with one mistake at a time and checks the exit code, the message and that the
 * output is a single line. The cases are rows of a table and share one folder holding a text file
 * posing as audio, a plain file and a short silent WAV. The last test checks that asking for help
 * counts as success.
 */
#include <fstream>
#include <string>
#include <vector>

#include <sndfile.h>

#include <gtest/gtest.h>

#include "ToolRun.h"

namespace
{
using namespace preview_test;

// One row of the table. The message need only occur somewhere in the output, so a row can quote
// just the telling part.
struct BadInput
{
  std::vector<std::string> arguments;
  std::string environment;
  int exitCode;
  std::string message;
};

std::string writeHalfSecondOfSilence(const std::string& folder)
{
  const std::string path = folder + "/short.wav";
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // 22050 mono frames at 44100 Hz last 0.5 s, so a start of 2 s lies past the end.
  const std::vector<float> silence(22050, 0.0f);
  if (file)
  {
    sf_writef_float(file, silence.data(), 22050);
    sf_close(file);
  }
  return path;
}

// Each mistake ends the tool at once with one line naming it and a non-zero exit.
TEST(PreviewErrors, BadInputsGiveOneLineAndAnExitCode)
{
  const std::string folder = freshFolder("errors");
  const std::string notAudio = folder + "/notes.wav";
  std::ofstream(notAudio) << "these are words, not samples\n";
  // A plain file where a folder is needed: nothing can be created beneath it, whatever the
  // permissions.
  const std::string aFile = folder + "/a-file";
  std::ofstream(aFile) << "x";
  const std::string shortWav = writeHalfSecondOfSilence(folder);
  const std::string out = folder + "/out";

  // Code 2 goes with arguments that make no sense, code 1 with files, folders or programs that
  // fail. The last row empties the search path so that ffmpeg is not found even where it is
  // installed.
  const std::vector<BadInput> cases = {
    {{"--audio", folder + "/missing.wav"}, "", 1, "cannot read audio file '" + folder + "/missing.wav': no such file"},
    {{"--audio", notAudio}, "", 1, "cannot read audio file '" + notAudio + "'"},
    {{"--audio", shortWav, "--start", "2"}, "", 2, "--start is at or beyond the end of the audio"},
    {{"--preset", "9", "--out", out}, "", 2, "unknown preset '9'; choose one of: 0 Pastelllinien, 1 Resonance"},
    {{"--preset", "Aurora", "--out", out}, "", 2, "unknown preset 'Aurora'"},
    {{"--size", "0x540"}, "", 2, "bad --size '0x540'"},
    {{"--size", "huge"}, "", 2, "bad --size 'huge'"},
    {{"--out", aFile + "/pictures", "--size", "32x18"},
     "",
     1,
     "cannot create the output folder '" + aFile + "/pictures'"},
    {{"--video", folder + "/clip.mp4", "--size", "32x18"}, "PATH=/nonexistent", 1, "apt-get install ffmpeg"},
  };
  for (const BadInput& input : cases)
  {
    // Reads a second argument, so each row needs at least two.
    SCOPED_TRACE(input.arguments.front() + " " + input.arguments[1]);
    const ToolResult result = runTool(input.arguments, input.environment);
    EXPECT_EQ(result.exitCode, input.exitCode);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(result.output.rfind("orvane-preview: ", 0), 0u) << result.output;
    EXPECT_NE(result.output.find(input.message), std::string::npos) << result.output;
    // The first newline must also be the last character. With empty output both sides wrap to npos
    // and agree, so it is the prefix test that catches a silent run.
    EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << "one line: " << result.output;
  }
}

TEST(PreviewErrors, HelpListsTheOptionsAndSucceeds)
{
  const ToolResult help = runTool({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* option : {"--audio", "--preset", "--size", "--fps", "--seconds", "--start", "--frames",
                             "--switch-every", "--video", "--dump-scene", "--out"})
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
}
} // namespace
