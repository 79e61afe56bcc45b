// Kodi's pipeline state survives a frame exactly, as a property over ten thousand random host
// states: every borrowed slot holding the host's object or nothing, 0 to 16 viewports, any
// blend factor, sample mask, stencil reference and topology, in every preset.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <d3dcompiler.h>

#include "addon/Harness.h"
#include "support/HostState.h"

namespace
{
using namespace hoststate;

constexpr int states = 10000;

TEST(HostStateProperty, TenThousandRandomStatesSurviveAFrameExactly)
{
  // A tiny drawing area keeps ten thousand frames quick.
  Harness harness(4, 4);
  HostObjects objects(harness.target.device());
  ASSERT_TRUE(objects.complete());
  harness.create();
  ASSERT_TRUE(harness.host.start(2, 44100, 16));
  ID3D11DeviceContext* context = harness.target.context();

  std::mt19937 random(0x5eed);
  int failures = 0;
  for (int round = 0; round < states && failures < 10; ++round)
  {
    // Preset changes ride along, so cross-fades and the line layer of preset 0 are covered.
    if (random() % 16 == 0)
      harness.host.loadPreset(static_cast<int>(random() % 7));
    const HostState want = randomState(random, objects);
    want.bind(context);
    const std::vector<ULONG> counts = objects.referenceCounts();
    harness.host.render();
    const std::string changed = differences(HostState::read(context), want);
    const bool countsKept = objects.referenceCounts() == counts;
    if (!changed.empty() || !countsKept)
    {
      ++failures;
      ADD_FAILURE() << "round " << round << ": changed " << changed << (countsKept ? "" : "reference counts");
    }
  }
  harness.host.stop();
}

} // namespace
