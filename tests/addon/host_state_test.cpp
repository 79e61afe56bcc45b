// Kodi's Direct3D state is the same after a frame as before it, whichever slots the frame
// touches: a property over ten thousand random host states, each comparing every slot the
// device context has (read from the layer's bookkeeping, not through the Get calls the frame
// itself makes), with the reference counts of the host's objects unchanged.
#include <random>
#include <string>
#include <vector>

#include "Harness.h"
#include "support/HostState.h"

namespace
{
using namespace hoststate;

struct Case
{
  const char* name;
  int states;
  int preset;        // loaded before the first state
  int presetChanges; // a random preset is loaded before one frame in this many; 0: never
  int failingMap;    // the Map of each frame that fails (1 vertices, 2 scene constants); 0: none
};

TEST(HostState, EveryPieceOfItSurvivesAFrame)
{
  const Case cases[] = {
    {"the line layer of preset 0", 2000, 0, 0, 0},        {"a scene", 2000, 5, 0, 0},
    {"a cross-fade begun at every frame", 2500, 2, 1, 0}, {"presets changing now and then", 3300, 1, 16, 0},
    {"the vertex upload failing", 100, 3, 0, 1},          {"the scene upload failing", 100, 3, 0, 2},
  };
  // A tiny drawing area keeps ten thousand frames quick.
  Harness harness(4, 4);
  const HostObjects objects(harness.target.device(), 4, 4);
  ASSERT_TRUE(objects.complete());
  harness.create();
  ASSERT_TRUE(harness.host.start(2, 44100, 16));
  ID3D11DeviceContext* context = harness.target.context();

  std::mt19937 random(0x5eed);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    harness.host.loadPreset(c.preset);
    int failures = 0;
    for (int round = 0; round < c.states && failures < 10; ++round)
    {
      if (c.presetChanges > 0 && random() % c.presetChanges == 0)
        harness.host.loadPreset(static_cast<int>(random() % 7));
      const d3dgl::ContextState want = randomState(random, objects);
      bind(context, want);
      const d3dgl::ContextState before = d3dgl::boundState(context);
      ASSERT_EQ(d3dgl::differences(before, want), "") << "the host's state was not bound as meant";
      const std::vector<ULONG> counts = objects.referenceCounts();
      if (c.failingMap > 0)
        d3dgl::failCall("Map", c.failingMap);
      harness.host.render();
      d3dgl::clearFaults();

      const std::string changed = d3dgl::differences(d3dgl::boundState(context), before);
      const bool countsKept = objects.referenceCounts() == counts;
      if (!changed.empty() || !countsKept)
      {
        ++failures;
        ADD_FAILURE() << "round " << round << ": " << changed << (countsKept ? "" : " reference counts");
      }
    }
  }
  harness.host.stop();
}

} // namespace
