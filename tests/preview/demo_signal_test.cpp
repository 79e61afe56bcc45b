/*
 * Feeds the generated demo track to the analyser block by block and checks that its three band
 * levels really move, then checks that seeking reproduces the samples of an uninterrupted read.
 * Sample buffers are interleaved stereo, so a count of frames is half the count of floats.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "DemoSignal.h"
#include "visuals/Bands.h"

namespace
{
using preview::DemoSignal;

// The add-on's own analyser hears every band of the demo track rise and fall.
TEST(DemoSignal, MovesEveryBandOfTheAnalyser)
{
  DemoSignal demo;
  visuals::Bands bands;
  bands.reset(demo.channels(), demo.sampleRate());
  std::vector<float> block(2 * 1024);
  float low[3] = {1.0f, 1.0f, 1.0f};
  float high[3] = {};
  // Whole blocks only: the integer division drops the part block at the end of the eight seconds.
  const int blocks = 8 * DemoSignal::rate / 1024;
  for (int i = 0; i < blocks; ++i)
  {
    ASSERT_EQ(demo.read(block.data(), 1024), 1024u);
    // The analyser is given 2048 floats for the 1024 frames just read. Blocks of the first second
    // pass through it too and are only left out of the minimum and maximum.
    bands.process(block.data(), block.size());
    if (i < DemoSignal::rate / 1024)
      continue; // the first second settles the filters
    for (int band = 0; band < 3; ++band)
    {
      low[band] = std::min(low[band], bands.bandLevels[band]);
      high[band] = std::max(high[band], bands.bandLevels[band]);
    }
  }
  for (int band = 0; band < 3; ++band)
  {
    SCOPED_TRACE(band);
    EXPECT_GT(high[band], 0.2f);
    EXPECT_GT(high[band] - low[band], 0.1f);
  }
}

TEST(DemoSignal, IsAFunctionOfTimeSoSeekingGivesTheSameSamples)
{
  DemoSignal straight;
  std::vector<float> all(2 * 3000);
  straight.read(all.data(), 3000);

  DemoSignal sought;
  sought.seek(2000);
  std::vector<float> tail(2 * 1000);
  sought.read(tail.data(), 1000);
  // Frame 2000 begins at float 4000. The match must be exact, with no tolerance.
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), all.begin() + 2 * 2000));
  EXPECT_NE(all[2 * 2500], all[2 * 2500 + 1]) << "the two channels should differ";
}
} // namespace
