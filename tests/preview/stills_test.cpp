/*
 * Checks the still pictures, the contact sheet and the scene dump that the tool writes when no
 * sequence is asked for. The fixture runs the tool once and its tests only read the results, so
 * they can run in any order. A separate test makes two runs of its own and compares their pixels.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolRun.h"

namespace
{
using namespace preview_test;

// The position in this list is the preset number; the tests below use it to pair files with dump
// lines and tiles.
const std::vector<std::string> stillFiles = {
  "preset-0-pastelllinien.png", "preset-1-resonance.png", "preset-2-liquid-emblem.png", "preset-3-klangarchiv.png",
  "preset-4-lichtgewebe.png",   "preset-5-eclipse.png",   "preset-6-gravity.png",
};

// Averages over all four channels, so equal alpha dilutes the result: a difference of 4 in red
// alone gives 1.0. Both images must have the same size and at least one pixel.
double meanDifference(const host::Image& a, const host::Image& b)
{
  double sum = 0.0;
  for (size_t i = 0; i < a.rgba.size(); ++i)
    sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
  return sum / static_cast<double>(a.rgba.size());
}

// Share of pixels that differ clearly from the top-left one.
double shareNotLikeTheCorner(const host::Image& image)
{
  int differing = 0;
  const std::uint8_t* corner = image.pixel(0, 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(image.pixel(x, y)[c]) - int(corner[c])) > 8)
        {
          // The break counts a pixel once however many channels differ. At 160x90 a share of 0.02
          // is 288 of 14400 pixels.
          ++differing;
          break;
        }
  return static_cast<double>(differing) / (image.width * image.height);
}

// Folder and run are static because the suite set-up fills them before any test object exists.
// Tests reach the run through a const pointer, so none can alter it for the next. A failed run is
// not reported in the set-up, which is why each test starts by asserting the exit code.
class PreviewStills : public testing::Test
{
protected:
  // One run of the tool serves the whole suite.
  static void SetUpTestSuite()
  {
    folder = freshFolder("stills");
    run = runTool({"--size", "160x90", "--out", folder, "--dump-scene", folder + "/scene.jsonl"});
  }

  static inline std::string folder;
  static inline ToolResult run;
  const ToolResult* result = &run;
};

TEST_F(PreviewStills, WritesSevenDistinctNonBlankStills)
{
  ASSERT_EQ(result->exitCode, 0) << result->output;
  std::vector<host::Image> stills;
  for (const std::string& name : stillFiles)
  {
    SCOPED_TRACE(name);
    stills.push_back(readPng(folder + "/" + name));
    ASSERT_EQ(stills.back().width, 160);
    ASSERT_EQ(stills.back().height, 90);
    EXPECT_GT(shareNotLikeTheCorner(stills.back()), 0.02) << "blank";
  }
  // Starting j after i visits each of the 21 pairs once.
  for (size_t i = 0; i < stills.size(); ++i)
    for (size_t j = i + 1; j < stills.size(); ++j)
      EXPECT_GT(meanDifference(stills[i], stills[j]), 1.0) << stillFiles[i] << " looks like " << stillFiles[j];
}

TEST_F(PreviewStills, ContactSheetHoldsAllSevenWithLabels)
{
  ASSERT_EQ(result->exitCode, 0) << result->output;
  const host::Image sheet = readPng(folder + "/presets.png");
  // Rows of four tiles with 16-pixel gaps and a 34-pixel label band under each tile.
  ASSERT_EQ(sheet.width, 16 + 4 * (160 + 16));
  // 16 + 2 * 140 = 296, and the width is 16 + 4 * 176 = 720. Seven tiles leave the last place of
  // the second row unused.
  ASSERT_EQ(sheet.height, 16 + 2 * (90 + 34 + 16));

  const host::Image first = readPng(folder + "/" + stillFiles[0]);
  ASSERT_EQ(first.width, 160);
  // Compares the four bytes of one pixel: the tile's corner must match the still's exactly.
  EXPECT_EQ(std::memcmp(sheet.pixel(16, 16), first.pixel(0, 0), 4), 0) << "tile 0 sits at the top left";
  for (int tile = 0; tile < 7; ++tile)
  {
    const int left = 16 + (tile % 4) * 176;
    // Tile 5 is in column 1 of row 1: left is 16 + 176 = 192 and its band starts at 16 + 140 + 90
    // = 246, right below the picture.
    const int bandTop = 16 + (tile / 4) * (90 + 34 + 16) + 90;
    int lettering = 0;
    for (int y = bandTop; y < bandTop + 34; ++y)
      for (int x = left; x < left + 160; ++x)
        lettering += sheet.pixel(x, y)[0] > 150;
    // Lettering is taken to be pixels with red above 150. More than 30 of the band's 5440 must be
    // that bright.
    EXPECT_GT(lettering, 30) << "no label under tile " << tile;
  }
}

TEST_F(PreviewStills, DumpsTheSceneOfEachStill)
{
  ASSERT_EQ(result->exitCode, 0) << result->output;
  const std::vector<std::string> lines = readLines(folder + "/scene.jsonl");
  ASSERT_EQ(lines.size(), 7u);
  for (int preset = 0; preset < 7; ++preset)
  {
    SCOPED_TRACE(preset);
    EXPECT_NE(lines[preset].find("{\"frame\": " + std::to_string(preset) + ", \"file\": \""), std::string::npos);
    EXPECT_NE(lines[preset].find(stillFiles[preset]), std::string::npos);
    const Scene scene = sceneOf(lines[preset]);
    EXPECT_EQ(scene.screen[0], 160.0f);
    EXPECT_EQ(scene.screen[1], 90.0f);
    EXPECT_EQ(scene.screen[3], static_cast<float>(preset)) << "current mode";
    // A value below 1 would mean the still was taken with the previous preset mixed in.
    EXPECT_EQ(scene.transition[1], 1.0f) << "the cross-fade has settled";
    // Two seconds of warm-up and 0.7 s on each preset, in whole steps of 0.1 s.
    EXPECT_NEAR(scene.screen[2], 2.0f + 0.7f * (preset + 1), 1e-4f) << "scene clock";
  }
}

TEST(PreviewStillsRepeat, SameArgumentsGiveTheSameStill)
{
  const std::string folder = freshFolder("repeat");
  std::vector<host::Image> stills;
  for (const char* run : {"a", "b"})
  {
    const std::string out = folder + "/" + run;
    const ToolResult result = runTool({"--preset", "Klangarchiv", "--size", "96x54", "--out", out});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_FALSE(std::filesystem::exists(out + "/presets.png")) << "one preset makes no contact sheet";
    stills.push_back(readPng(out + "/preset-3-klangarchiv.png"));
    ASSERT_EQ(stills.back().width, 96);
  }
  // Byte for byte, so nothing in the picture may depend on real time or on the run.
  EXPECT_EQ(stills[0].rgba, stills[1].rgba);
}
} // namespace
