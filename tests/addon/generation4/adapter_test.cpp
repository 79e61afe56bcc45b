// The adapter onto a generation-4 kit: Kodi's start reaches Init once per span and AudioStart
// every time, and stop ends the span with DeInit.
#include "addon/Harness.h"

namespace
{

TEST(Generation4Adapter, StartsWithinASpanOnlyRestartTheAudio)
{
  Harness harness;
  harness.create();
  ASSERT_TRUE(harness.host.start(2, 44100, 16));
  const int live = d3dgl::liveObjects();
  ASSERT_TRUE(harness.host.start(1, 48000, 16));
  ASSERT_TRUE(harness.host.start(6, 96000, 32));
  EXPECT_EQ(harness.host.log.size(), 1u); // one Init line
  EXPECT_EQ(d3dgl::liveObjects(), live);
  harness.host.stop();
  EXPECT_LT(d3dgl::liveObjects(), live);

  // The next start begins a new span.
  ASSERT_TRUE(harness.host.start(2, 44100, 16));
  EXPECT_EQ(harness.host.log.size(), 2u);
  harness.host.stop();
}

TEST(Generation4Adapter, FailedInitIsNotRetriedUntilStop)
{
  d3dgl::clearFaults();
  Harness harness;
  harness.create();
  const int before = d3dgl::liveObjects();
  d3dgl::failCall("CreateSamplerState");
  EXPECT_FALSE(harness.host.start(2, 44100, 16));
  d3dgl::clearFaults();
  const int halfInitialised = d3dgl::liveObjects();
  EXPECT_GT(halfInitialised, before);

  // Would succeed now, but the span's Init has failed: no second Init over its leftovers.
  EXPECT_FALSE(harness.host.start(2, 44100, 16));
  EXPECT_EQ(d3dgl::liveObjects(), halfInitialised);
  EXPECT_TRUE(harness.host.log.empty());

  harness.host.stop();
  EXPECT_EQ(d3dgl::liveObjects(), before);
  EXPECT_TRUE(harness.host.start(2, 44100, 16));
  harness.host.stop();
}

} // namespace
