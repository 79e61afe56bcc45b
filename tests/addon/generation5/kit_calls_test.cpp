// Generation 5's own calls one at a time, as Kodi 22 makes them: Init once per activation,
// AudioStart and AudioStop once per stream, frames drawn only between Init and DeInit.
#include "addon/Harness.h"

namespace
{

bool frameDraws(Harness& harness)
{
  d3dgl::startJournal();
  harness.host.render();
  return !d3dgl::stopJournal().empty();
}

TEST(Generation5Calls, OneActivationSpansSeveralStreams)
{
  Harness harness;
  const int before = d3dgl::liveObjects();
  harness.create();
  EXPECT_FALSE(frameDraws(harness));

  for (int activation = 1; activation <= 2; ++activation)
  {
    SCOPED_TRACE("activation " + std::to_string(activation));
    ASSERT_TRUE(harness.host.init());
    EXPECT_EQ(harness.host.log.size(), static_cast<size_t>(activation)); // one Init line each
    const int live = d3dgl::liveObjects();
    for (int rate : {44100, 48000})
    {
      ASSERT_TRUE(harness.host.audioStart(2, rate, 16));
      EXPECT_TRUE(frameDraws(harness));
      harness.host.audioStop();
    }
    EXPECT_EQ(d3dgl::liveObjects(), live);
    EXPECT_EQ(harness.host.log.size(), static_cast<size_t>(activation));

    harness.host.deinit();
    EXPECT_EQ(d3dgl::liveObjects(), before);
    EXPECT_FALSE(frameDraws(harness));
  }
}

} // namespace
