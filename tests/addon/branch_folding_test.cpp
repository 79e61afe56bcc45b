// Every preset and a cross-fade, drawn by the add-on through the host with the Direct3D layer's
// branch folding on and off (its setting ORVANE_BRANCH_FOLDING as the host's device is made): the
// same constants must give the same pixels.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "support/ImageDifference.h"
#include "support/SceneUploads.h"
#include "support/ScopedEnvironment.h"

namespace
{
// Frames at least this far apart advance the add-on's clock by exactly its 0.1 s limit, so
// runs that follow the same steps upload the same constants.
constexpr auto longerThanAFrameStep = std::chrono::milliseconds(110);

struct Frame
{
  host::Image image;
  Scene scene{};
};

// One step: the same tone since the stream began, a full frame step of time, then a frame.
Frame step(Harness& harness, const SceneUploads& uploads, int block)
{
  std::vector<float> samples(2048);
  for (size_t i = 0; i < samples.size() / 2; ++i)
  {
    const float t = static_cast<float>(block * 1024 + static_cast<int>(i)) / 44100.0f;
    samples[2 * i] = samples[2 * i + 1] =
      0.3f * std::sin(2.0f * 3.14159265f * 90.0f * t) + 0.2f * std::sin(2.0f * 3.14159265f * 2500.0f * t);
  }
  harness.host.audioData(samples.data(), samples.size());
  std::this_thread::sleep_for(longerThanAFrameStep);
  harness.host.render();
  Frame frame;
  frame.image = harness.target.read();
  frame.scene = uploads.expectLast();
  return frame;
}

// The frames of a fresh add-on with `preset`, loading `next` before the last of two frames
// when it is not negative.
std::vector<Frame> run(int preset, int next, bool folding)
{
  const support::ScopedEnvironment setting("ORVANE_BRANCH_FOLDING", folding ? nullptr : "0");
  SceneUploads uploads;
  std::vector<Frame> frames;
  {
    Harness harness(160, 90);
    harness.host.settings["preset"] = preset;
    harness.create();
    EXPECT_TRUE(harness.host.start(2, 44100, 16));
    frames.push_back(step(harness, uploads, 0));
    if (next >= 0)
    {
      EXPECT_TRUE(harness.host.loadPreset(next));
      frames.push_back(step(harness, uploads, 1));
    }
    harness.host.stop();
  }
  return frames;
}

void expectSameFrames(const std::vector<Frame>& folded, const std::vector<Frame>& compiled)
{
  ASSERT_EQ(folded.size(), compiled.size());
  for (size_t f = 0; f < folded.size(); ++f)
  {
    SCOPED_TRACE("frame " + std::to_string(f));
    ASSERT_EQ(std::memcmp(&folded[f].scene, &compiled[f].scene, sizeof(Scene)), 0)
      << "the runs uploaded different constants";
    EXPECT_LE(support::largestDifference(folded[f].image.rgba, compiled[f].image.rgba), 1);
  }
}

TEST(BranchFolding, EveryPresetDrawsTheSamePixelsFoldedAndAsCompiled)
{
  for (int preset = 0; preset <= 6; ++preset)
  {
    SCOPED_TRACE("preset " + std::to_string(preset));
    const int builtBefore = d3dgl::programVariantsBuilt();
    const std::vector<Frame> folded = run(preset, -1, true);
    EXPECT_GT(d3dgl::programVariantsBuilt(), builtBefore);
    const int builtBetween = d3dgl::programVariantsBuilt();
    expectSameFrames(folded, run(preset, -1, false));
    EXPECT_EQ(d3dgl::programVariantsBuilt(), builtBetween);
  }
}

TEST(BranchFolding, ACrossFadeDrawsTheSamePixelsFoldedAndAsCompiled)
{
  const std::vector<Frame> folded = run(2, 5, true);
  ASSERT_EQ(folded.size(), 2u);
  EXPECT_EQ(folded[1].scene.transition[0], 2.0f);
  EXPECT_GT(folded[1].scene.transition[1], 0.0f);
  EXPECT_LT(folded[1].scene.transition[1], 1.0f);
  expectSameFrames(folded, run(2, 5, false));
}

} // namespace
