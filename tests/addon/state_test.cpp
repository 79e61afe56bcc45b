// Kodi's pipeline state survives every frame exactly: objects, empty slots, viewports, blend
// factor, sample mask, stencil reference and topology, with the reference counts as before.
#include "Harness.h"
#include "support/HostState.h"

namespace
{
using namespace hoststate;

TEST(HostState, SurvivesAFrameOfEveryPreset)
{
  Harness harness(64, 36);
  HostObjects objects(harness.target.device());
  ASSERT_TRUE(objects.complete());
  harness.create();
  ASSERT_TRUE(harness.host.start(2, 44100, 16));
  ID3D11DeviceContext* context = harness.target.context();

  // A fixed seed gives the same seventy states on each run, so a round number in a failure message
  // can be reproduced. With seven presets, each is drawn in ten of the rounds.
  std::mt19937 random(20261216);
  for (int round = 0; round < 70; ++round)
  {
    // Every preset in turn: preset 0 draws four strips more than the scenes.
    harness.host.loadPreset(round % 7);
    const HostState want = randomState(random, objects);
    want.bind(context);
    // Counted after binding, because bound objects are referenced by the context too. Counted
    // earlier, the numbers would differ after the frame even with nothing leaked.
    const std::vector<ULONG> counts = objects.referenceCounts();
    harness.host.render();
    EXPECT_EQ(differences(HostState::read(context), want), "") << "round " << round;
    EXPECT_EQ(objects.referenceCounts(), counts) << "round " << round;
  }
  harness.host.stop();
}

// Compares the whole journal of one frame with a list put together from its phases: uploads,
// saving, setting up, drawing, restoring. An added, dropped or moved context call fails the test,
// so a deliberate change to the frame has to be made here as well.
TEST(HostState, FrameMakesItsCallsInOrder)
{
  Harness harness(64, 36);
  harness.create();
  ASSERT_TRUE(harness.host.start(2, 44100, 16));
  const std::vector<std::string> gets = {
      "VSGetShader",          "PSGetShader",         "IAGetInputLayout",     "IAGetVertexBuffers",
      "IAGetPrimitiveTopology", "OMGetBlendState",   "OMGetDepthStencilState", "RSGetState",
      "RSGetViewports",       "PSGetConstantBuffers", "PSGetShaderResources", "PSGetSamplers"};
  // One call fewer than the gets: the topology is missing because it is set next to the draws.
  const std::vector<std::string> sets = {
      "RSSetViewports", "RSSetState",          "OMSetBlendState",       "OMSetDepthStencilState",
      "VSSetShader",    "PSSetShader",         "IASetInputLayout",      "PSSetConstantBuffers",
      "PSSetShaderResources", "PSSetSamplers", "IASetVertexBuffers"};
  // Mirrors the gets one for one and in the same order, so a slot newly saved by the frame needs
  // an entry in both lists.
  const std::vector<std::string> restores = {
      "VSSetShader",          "PSSetShader",          "IASetInputLayout",     "IASetVertexBuffers",
      "IASetPrimitiveTopology", "OMSetBlendState",    "OMSetDepthStencilState", "RSSetState",
      "RSSetViewports",       "PSSetConstantBuffers", "PSSetShaderResources", "PSSetSamplers"};

  // One preset with the extra line strips and one without, which covers both forms of the expected
  // list.
  for (int preset : {0, 3})
  {
    SCOPED_TRACE("preset " + std::to_string(preset));
    harness.host.loadPreset(preset);
    harness.host.render(); // the change is seen here
    standin::startJournal();
    harness.host.render();
    const std::vector<std::string> calls = standin::stopJournal();

    // Both uploads, the vertices and then the scene constants, come before the first get, so a
    // failing Map is met while the host's state is still untouched.
    std::vector<std::string> expected = {"Map", "Unmap", "Map", "Unmap"};
    expected.insert(expected.end(), gets.begin(), gets.end());
    expected.insert(expected.end(), sets.begin(), sets.end());
    // The topology is switched again after the first draw even when no strips follow, so preset 3
    // also expects the second call. That makes 42 calls for preset 3 and 46 for preset 0.
    expected.insert(expected.end(), {"IASetPrimitiveTopology", "Draw", "IASetPrimitiveTopology"});
    if (preset == 0)
      expected.insert(expected.end(), {"Draw", "Draw", "Draw", "Draw"});
    expected.insert(expected.end(), restores.begin(), restores.end());
    EXPECT_EQ(calls, expected);
  }
  harness.host.stop();
}

} // namespace
