/*
 * Steps visuals::SceneState with chosen frame times, levels and mode numbers and checks what it
 * carries from frame to frame. A call to advance smooths the three levels, derives a transient
 * from the rise of the smoothed bass, files levels and transient in a memory about four times a
 * second, and runs a cross-fade when the mode changes. Results depend on earlier calls, so tests
 * reach their starting point by running frames, as busyState does, or by writing fields directly.
 * Time is passed in, so no test waits on a real clock.
 */
#include "visuals/SceneState.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{

using visuals::SceneState;
using namespace std::chrono_literals;

constexpr float frame60 = 1.0f / 60.0f;
constexpr float silence[3] = {0.0f, 0.0f, 0.0f};
constexpr float full[3] = {1.0f, 1.0f, 1.0f};

// Includes the memory timer and elapsedSeconds, so a test that expects no change covers the clocks
// as well.
void expectSameState(const SceneState& a, const SceneState& b)
{
  EXPECT_EQ(a.currentMode, b.currentMode);
  EXPECT_EQ(a.previousMode, b.previousMode);
  EXPECT_EQ(a.transitionMix, b.transitionMix);
  for (int e = 0; e < visuals::memoryEntries; ++e)
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(a.levelMemory[e][i], b.levelMemory[e][i]) << "entry " << e << ", value " << i;
  EXPECT_EQ(a.memoryTimer, b.memoryTimer);
  EXPECT_EQ(a.transient, b.transient);
  EXPECT_EQ(a.previousBass, b.previousBass);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(a.smoothedLevels[i], b.smoothedLevels[i]);
  EXPECT_EQ(a.elapsedSeconds, b.elapsedSeconds);
}

// A state in the middle of things: levels, transient and memory set, a fade under way.
SceneState busyState()
{
  SceneState state;
  const float levels[3] = {0.8f, 0.4f, 0.2f};
  // Twenty frames last 0.33 s, enough for one push into the memory. The single frame after them
  // changes the mode from 2 to 4, which leaves the new fade at one step, about 0.026.
  for (int i = 0; i < 20; ++i)
    state.advance(frame60, levels, 2);
  state.advance(frame60, silence, 4);
  return state;
}

struct DeltaCase
{
  std::chrono::nanoseconds gap;
  float seconds;
};

void PrintTo(const DeltaCase& c, std::ostream* os)
{
  *os << c.gap.count() << " ns";
}

class ClampedDelta : public testing::TestWithParam<DeltaCase>
{
};

TEST_P(ClampedDelta, ConvertsAndClamps)
{
  // Starts far enough above the clock's zero that the gap of -1000 hours lands on zero and not
  // before it.
  const auto previous = std::chrono::steady_clock::time_point(1000h);
  EXPECT_FLOAT_EQ(visuals::clampedDelta(previous, previous + GetParam().gap), GetParam().seconds);
}

// Negative gaps give 0 and long ones are cut at 0.1 s, so a stall cannot become one huge step.
// 100'000'001 ns is a single nanosecond past that limit.
INSTANTIATE_TEST_SUITE_P(Gaps, ClampedDelta,
                         testing::Values(DeltaCase{-5ms, 0.0f}, DeltaCase{-1000h, 0.0f}, DeltaCase{0ns, 0.0f},
                                         DeltaCase{1ns, 1e-9f}, DeltaCase{16'666'667ns, 0.016666667f},
                                         DeltaCase{100ms, 0.1f}, DeltaCase{100'000'001ns, 0.1f}, DeltaCase{2s, 0.1f},
                                         DeltaCase{1000h, 0.1f}));

TEST(SceneState, ZeroDeltaChangesNothing)
{
  SceneState state = busyState();
  const SceneState before = state;
  // Full levels would show in the smoothed levels if zero time moved them. The mode must be the
  // current one, since a new mode starts a fade even at zero delta.
  state.advance(0.0f, full, before.currentMode);
  expectSameState(state, before);
}

TEST(SceneState, ChangeSeenAtZeroDeltaLeavesMixAtZero)
{
  SceneState state = busyState();
  // 60 frames last 1 s, longer than the 0.65 s fade, so the old fade is complete before the mode
  // changes.
  for (int i = 0; i < 60; ++i)
    state.advance(frame60, silence, 4);
  ASSERT_EQ(state.transitionMix, 1.0f);

  state.advance(0.0f, silence, 6);
  EXPECT_EQ(state.previousMode, 4);
  EXPECT_EQ(state.currentMode, 6);
  EXPECT_EQ(state.transitionMix, 0.0f);

  state.advance(frame60, silence, 6);
  EXPECT_FLOAT_EQ(state.transitionMix, frame60 / 0.65f);
}

TEST(SceneState, FiguresAtSixtyFramesPerSecond)
{
  SceneState state;
  // One frame covers 1 - exp(-(1/60) / 0.065) = 0.226 of the way from 0 to the level.
  state.advance(frame60, full, 0);
  for (float level : state.smoothedLevels)
    EXPECT_NEAR(level, 0.226f, 0.001f);

  // Set by hand so that the bass stays at 0 and cannot feed the transient, which then decays by
  // exp(-(1/60) / 0.4) = 0.959.
  state.transient = 1.0f;
  state.previousBass = 0.0f;
  state.smoothedLevels[0] = 0.0f;
  state.advance(frame60, silence, 0);
  EXPECT_NEAR(state.transient, 0.959f, 0.001f);

  state.advance(frame60, silence, 1);
  EXPECT_NEAR(state.transitionMix, 0.0256f, 0.0001f);
  int frames = 1;
  while (state.transitionMix < 1.0f)
  {
    state.advance(frame60, silence, 1);
    ++frames;
  }
  // 0.65 s is 39 frames at this rate. A sum of rounded float steps may end just short of 1, which
  // costs one frame more.
  EXPECT_GE(frames, 39);
  EXPECT_LE(frames, 40);
}

struct RiseCase
{
  float bassBefore;
  float bassAfter;
  float transient;
};

void PrintTo(const RiseCase& c, std::ostream* os)
{
  *os << "bass " << c.bassBefore << " -> " << c.bassAfter;
}

class TransientRise : public testing::TestWithParam<RiseCase>
{
};

// dt = 0.1 s moves the smoothed bass by about 78.5 % of the way; the level is chosen to give the rise.
TEST_P(TransientRise, FollowsFrameToFrameBassRise)
{
  const RiseCase& c = GetParam();
  SceneState state;
  state.smoothedLevels[0] = c.bassBefore;
  // Matches the smoothed bass, so the rise is measured from bassBefore and not from 0.
  state.previousBass = c.bassBefore;
  const float approach = 1.0f - std::exp(-0.1f / 0.065f);
  // Solves the smoothing step for its input. For 0.2 -> 0.9 that is 0.2 + 0.7 / 0.785 = 1.09, so
  // advance has to take a level above 1 as it is.
  const float level[3] = {c.bassBefore + (c.bassAfter - c.bassBefore) / approach, 0.0f, 0.0f};
  state.advance(0.1f, level, 0);
  EXPECT_NEAR(state.smoothedLevels[0], c.bassAfter, 1e-6f);
  EXPECT_NEAR(state.transient, c.transient, 1e-5f);
}

// The transient is seven times the rise, held to 0..1: a rise of 0.5 / 7 gives 0.5, and 0.15 gives
// 1.05, cut to 1. A level bass and a falling one both give 0.
INSTANTIATE_TEST_SUITE_P(Rises, TransientRise,
                         testing::Values(RiseCase{0.0f, 0.15f, 1.0f}, RiseCase{0.2f, 0.9f, 1.0f},
                                         RiseCase{0.1f, 0.1f + 0.5f / 7.0f, 0.5f}, RiseCase{0.3f, 0.3f, 0.0f},
                                         RiseCase{0.6f, 0.2f, 0.0f}));

TEST(SceneState, RiseOfOneSeventhSetsTransientToOne)
{
  SceneState state;
  state.smoothedLevels[0] = 0.2f;
  state.previousBass = 0.2f;
  const float approach = 1.0f - std::exp(-0.05f / 0.065f);
  // The factor 1.0001 lifts the rise just past one seventh, so rounding cannot leave the result
  // slightly under 1 and exact equality can be asked for.
  const float level[3] = {0.2f + (1.0f / 7.0f) * 1.0001f / approach, 0.0f, 0.0f};
  state.advance(0.05f, level, 0);
  EXPECT_EQ(state.transient, 1.0f);
}

TEST(SceneState, FallingBassOnlyLetsTransientDecay)
{
  SceneState state;
  state.advance(0.1f, full, 0);
  ASSERT_EQ(state.transient, 1.0f);
  for (int i = 0; i < 30; ++i)
  {
    const float before = state.transient;
    state.advance(frame60, silence, 0);
    EXPECT_FLOAT_EQ(state.transient, before * std::exp(-frame60 / 0.4f));
  }
}

TEST(SceneState, MemoryPushesEveryQuarterSecondDroppingTheRemainder)
{
  SceneState state;
  std::vector<int> pushFrames;
  for (int frame = 1; frame <= 600; ++frame)
  {
    const float before = state.memoryTimer;
    state.advance(frame60, full, 0);
    // Between pushes the timer grows, so a drop marks the frame of a push.
    if (state.memoryTimer < before)
    {
      EXPECT_EQ(state.memoryTimer, 0.0f);
      pushFrames.push_back(frame);
    }
  }
  ASSERT_GE(pushFrames.size(), 30u);
  EXPECT_GE(pushFrames.front(), 15);
  EXPECT_LE(pushFrames.front(), 16);
  for (size_t i = 1; i < pushFrames.size(); ++i)
  {
    // A quarter second is 15 frames; a float sum that falls just short of it pushes one frame
    // later.
    const int gap = pushFrames[i] - pushFrames[i - 1];
    EXPECT_TRUE(gap == 15 || gap == 16) << "gap " << gap;
  }

  // 0.1 s steps reach 0.3 s at the third frame; the 0.05 s beyond the quarter is not kept.
  SceneState coarse;
  coarse.advance(0.1f, silence, 0);
  coarse.advance(0.1f, silence, 0);
  coarse.advance(0.1f, silence, 0);
  EXPECT_EQ(coarse.memoryTimer, 0.0f);
  coarse.advance(0.1f, silence, 0);
  coarse.advance(0.1f, silence, 0);
  EXPECT_FLOAT_EQ(coarse.memoryTimer, 0.2f);
}

TEST(SceneState, MemoryKeepsNewestFirstAndDropsTheOldest)
{
  SceneState state;
  // Three more than fit, so the first three must drop out: entry 0 matches the last push and the
  // oldest entry matches pushed[3].
  const int pushes = visuals::memoryEntries + 3;
  std::vector<std::array<float, 4>> pushed;
  for (int p = 0; p < pushes; ++p)
  {
    const float level = static_cast<float>(p + 1) / static_cast<float>(pushes + 1);
    const float levels[3] = {level, level / 2.0f, level / 4.0f};
    state.advance(0.1f, levels, 0);
    state.advance(0.1f, levels, 0);
    state.advance(0.1f, levels, 0); // the push happens here, from this frame's values
    pushed.push_back({state.smoothedLevels[0], state.smoothedLevels[1], state.smoothedLevels[2], state.transient});

    EXPECT_EQ(state.levelMemory[0][0], pushed.back()[0]);
    EXPECT_EQ(state.levelMemory[0][3], pushed.back()[3]);
  }
  for (int e = 0; e < visuals::memoryEntries; ++e)
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(state.levelMemory[e][i], pushed[pushes - 1 - e][i]) << "entry " << e;
}

TEST(SceneState, CrossFadeEndsAtExactlyOne)
{
  for (float dt : {0.001f, frame60, 0.03f, 0.07f, 0.1f})
  {
    SceneState state;
    state.advance(dt, silence, 3);
    EXPECT_EQ(state.previousMode, 0);
    EXPECT_EQ(state.currentMode, 3);
    EXPECT_FLOAT_EQ(state.transitionMix, dt / 0.65f);
    // The smallest step needs about 650 frames, so 1000 ends the loop even if the fade stalls.
    // With 0.03 the 22nd frame would reach 0.66 / 0.65, so the mix has to be cut at 1.
    for (int i = 0; i < 1000 && state.transitionMix < 1.0f; ++i)
    {
      state.advance(dt, silence, 3);
      ASSERT_LE(state.transitionMix, 1.0f);
    }
    EXPECT_EQ(state.transitionMix, 1.0f) << "dt " << dt;
    state.advance(dt, silence, 3);
    EXPECT_EQ(state.transitionMix, 1.0f);
  }
}

TEST(SceneState, ChangeWhileFadingRestartsFromTheFadingInMode)
{
  SceneState state;
  state.advance(frame60, silence, 3);
  for (int i = 0; i < 10; ++i)
    state.advance(frame60, silence, 3);
  ASSERT_GT(state.transitionMix, 0.0f);
  ASSERT_LT(state.transitionMix, 1.0f);

  // The mix is about 0.28 after 11 frames. Mode 3, still fading in, becomes the one to fade out,
  // and mode 0 is dropped.
  state.advance(frame60, silence, 5);
  EXPECT_EQ(state.previousMode, 3);
  EXPECT_EQ(state.currentMode, 5);
  EXPECT_FLOAT_EQ(state.transitionMix, frame60 / 0.65f);
}

TEST(SceneState, ClearAudioLeavesModesAndFadeAlone)
{
  SceneState state = busyState();
  ASSERT_GT(state.elapsedSeconds, 0.0f);
  ASSERT_GT(state.levelMemory[0][0], 0.0f);
  ASSERT_LT(state.transitionMix, 1.0f);

  state.clearAudio();

  // Built from a new state, so the remaining fields, elapsedSeconds among them, must be back at
  // their starting values.
  SceneState expected;
  expected.currentMode = 4;
  expected.previousMode = 2;
  expected.transitionMix = frame60 / 0.65f;
  expectSameState(state, expected);
}

} // namespace
