/*
 * Feeds synthetic audio to visuals::Bands through reset and process and checks the bass, mids and
 * treble levels against worked figures. A new Bands has pass-through filters, so a constant input
 * has a known RMS and the level curve and timing can be tested without a band split; tests that
 * call reset first get the real filters. Levels carry over between process calls, so many blocks
 * give a settled value and one block gives a single step. The tests of odd input run two instances
 * side by side, one on the odd input and one on its plain equivalent, and expect equal state.
 */
#include "visuals/Bands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace
{

using visuals::Bands;
using visuals::Biquad;

constexpr double pi = 3.14159265358979323846;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Compares with exact equality, so both sections must have gone through the same arithmetic. A NaN
// is unequal even to itself, so one that leaked into both sections would still fail here.
void expectSameSection(const Biquad& a, const Biquad& b)
{
  EXPECT_EQ(a.b0, b.b0);
  EXPECT_EQ(a.b1, b.b1);
  EXPECT_EQ(a.b2, b.b2);
  EXPECT_EQ(a.a1, b.a1);
  EXPECT_EQ(a.a2, b.a2);
  EXPECT_EQ(a.z1, b.z1);
  EXPECT_EQ(a.z2, b.z2);
}

// Covers the stream parameters as well as filters and levels, so a difference in clamping shows up
// too.
void expectSameState(const Bands& a, const Bands& b)
{
  for (int k = 0; k < 3; ++k)
  {
    SCOPED_TRACE(k);
    expectSameSection(a.highPass[k], b.highPass[k]);
    expectSameSection(a.lowPass[k], b.lowPass[k]);
    EXPECT_EQ(a.bandLevels[k], b.bandLevels[k]);
  }
  EXPECT_EQ(a.channels, b.channels);
  EXPECT_EQ(a.sampleRate, b.sampleRate);
}

// Feeds the same value to every channel of every frame.
void processConstant(Bands& bands, float value, int frames)
{
  // The length comes from bands.channels, so a reset or a direct change of channels has to come
  // before this call for the frame count to be right.
  const std::vector<float> block(static_cast<size_t>(frames) * bands.channels, value);
  bands.process(block.data(), block.size());
}

// A sine on every channel with its phase carried from block to block.
struct SineSource
{
  double frequency;
  double rms;
  // Kept between calls to block so that consecutive blocks join without a jump. At 100 Hz and
  // 44100 a block of 1024 frames holds about 2.32 periods, and starting again at zero would add a
  // click with energy in the other bands.
  double phase = 0.0;

  std::vector<float> block(const Bands& bands, int frames)
  {
    std::vector<float> values;
    values.reserve(static_cast<size_t>(frames) * bands.channels);
    const double step = 2.0 * pi * frequency / bands.sampleRate;
    for (int i = 0; i < frames; ++i, phase += step)
    {
      // The RMS of a sine is its peak divided by the square root of two, so an rms of 0.1 needs a
      // peak of about 0.141.
      const auto v = static_cast<float>(rms * std::sqrt(2.0) * std::sin(phase));
      values.insert(values.end(), bands.channels, v);
    }
    return values;
  }
};

// |H(e^jw)| of one section at frequency f.
double gainAt(const Biquad& s, double f, double fs)
{
  // With w = 2 pi f / fs this is e^-jw: 1 at 0 Hz and -1 at half the sample rate.
  const std::complex<double> zInv = std::polar(1.0, -2.0 * pi * f / fs);
  const auto numerator = s.b0 + s.b1 * zInv + s.b2 * zInv * zInv;
  // The leading 1.0 means that the coefficients are already normalised; a1 and a2 are added, so
  // their sign convention is that of the denominator.
  const auto denominator = 1.0 + s.a1 * zInv + s.a2 * zInv * zInv;
  return std::abs(numerator / denominator);
}

// With b0 at 1 and the other values at 0 a section's output equals its input, which the tests that
// skip reset depend on.
TEST(Bands, StartsAsPassThroughStereo44100)
{
  const Bands bands;
  for (int k = 0; k < 3; ++k)
  {
    for (const Biquad& s : {bands.highPass[k], bands.lowPass[k]})
    {
      EXPECT_EQ(s.b0, 1.0);
      EXPECT_EQ(s.b1, 0.0);
      EXPECT_EQ(s.b2, 0.0);
      EXPECT_EQ(s.a1, 0.0);
      EXPECT_EQ(s.a2, 0.0);
      EXPECT_EQ(s.z1, 0.0);
      EXPECT_EQ(s.z2, 0.0);
    }
    EXPECT_EQ(bands.bandLevels[k], 0.0f);
  }
  EXPECT_EQ(bands.channels, 2);
  EXPECT_EQ(bands.sampleRate, 44100);
}

struct SineCase
{
  double frequency;
  float bass, mids, treble;
};

// GoogleTest finds this by argument-dependent lookup, so it has to share a namespace with
// SineCase; without it a failing case would be shown as raw bytes.
void PrintTo(const SineCase& c, std::ostream* os)
{
  *os << c.frequency << " Hz";
}

class BandsSine : public testing::TestWithParam<SineCase>
{
};

TEST_P(BandsSine, SettlesNearExpectedLevels)
{
  const SineCase& c = GetParam();
  Bands bands;
  bands.reset(2, 44100);
  SineSource source{c.frequency, 0.1};
  // 100 blocks last about 2.3 s, which lets the start-up of filters and levels die away. The same
  // source goes on into the measured blocks, so the sine has no break there.
  for (int block = 0; block < 100; ++block)
  {
    const auto values = source.block(bands, 1024);
    bands.process(values.data(), values.size());
  }

  // Every block of the next second stays near the settled level; the ripple comes
  // from blocks that do not hold a whole number of periods.
  const float expected[3] = {c.bass, c.mids, c.treble};
  for (int block = 0; block < 43; ++block)
  {
    const auto values = source.block(bands, 1024);
    bands.process(values.data(), values.size());
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(bands.bandLevels[k], expected[k], 0.01f) << "band " << k << ", block " << block;
  }
}

// A band that holds the tone settles near the curve's value for RMS 0.1, which is 1 - exp(-9 *
// 0.0985) = 0.588. The smaller figures are what passes the filter slopes: 100 Hz lies below the
// 250 Hz high-pass of the mids yet still gives 0.12 there.
INSTANTIATE_TEST_SUITE_P(Rms01Stereo44100, BandsSine,
                         testing::Values(SineCase{100.0, 0.58f, 0.12f, 0.0f}, SineCase{1000.0, 0.04f, 0.59f, 0.04f},
                                         SineCase{8000.0, 0.0f, 0.16f, 0.58f}));

struct CurvePoint
{
  float rms;
  float level;
  float tolerance;
};

void PrintTo(const CurvePoint& p, std::ostream* os)
{
  *os << "rms " << p.rms;
}

class BandsCurve : public testing::TestWithParam<CurvePoint>
{
};

// Unfiltered constant input has an RMS equal to its value, so the settled level is the curve itself.
TEST_P(BandsCurve, SettledLevelFollowsCurve)
{
  const CurvePoint& p = GetParam();
  Bands bands;
  // 80 blocks last about 1.86 s, some 53 times the attack constant of 0.035 s, so what remains of
  // the approach is far below the tolerances.
  for (int block = 0; block < 80; ++block)
    processConstant(bands, p.rms, 1024);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(bands.bandLevels[k], p.level, p.tolerance) << "band " << k;
}

INSTANTIATE_TEST_SUITE_P(Points, BandsCurve,
                         testing::Values(CurvePoint{0.0f, 0.0f, 0.0f}, CurvePoint{0.001f, 0.0f, 0.0f},
                                         CurvePoint{0.0015f, 0.0f, 0.0f}, CurvePoint{0.01f, 0.074f, 0.0005f},
                                         CurvePoint{0.05f, 0.354f, 0.0005f}, CurvePoint{0.1f, 0.588f, 0.0005f},
                                         CurvePoint{0.2f, 0.832f, 0.0005f}, CurvePoint{0.5f, 0.989f, 0.0005f},
                                         CurvePoint{4.0f, 1.0f, 1e-6f}));

TEST(Bands, OneBlockAttacksAndReleasesByItsDuration)
{
  Bands bands;
  const float target = 1.0f - std::exp(-9.0f * (0.1f - 0.0015f));

  // 1024 frames at 44100 last 0.0232 s, so with an attack constant of 0.035 s one block covers 1 -
  // exp(-0.0232 / 0.035) = 0.485 of the way from 0 to the target.
  processConstant(bands, 0.1f, 1024);
  const float risen = bands.bandLevels[0];
  EXPECT_NEAR(risen / target, 0.485f, 0.001f);

  // The release is slower: an equally long block of silence takes off 9.6 % of the level, about
  // 0.285 down to 0.258, which fits a constant near 0.23 s.
  processConstant(bands, 0.0f, 1024);
  const float fallen = bands.bandLevels[0];
  EXPECT_NEAR((risen - fallen) / risen, 0.096f, 0.001f);

  // Silence lowers a level gradually, never to zero at once.
  for (int block = 0; block < 20; ++block)
  {
    const float before = bands.bandLevels[0];
    processConstant(bands, 0.0f, 1024);
    EXPECT_LT(bands.bandLevels[0], before);
    EXPECT_GT(bands.bandLevels[0], 0.0f);
  }
}

// The share of the way still to go multiplies from block to block, and exp(-t/2) * exp(-t/2) =
// exp(-t), so two half blocks must end where one whole block does. A fixed step per call would
// fail here.
TEST(Bands, SameDurationMovesLevelsAlikeAtAnyBlockSize)
{
  Bands whole;
  Bands halves;
  processConstant(whole, 0.3f, 1024);
  processConstant(halves, 0.3f, 512);
  processConstant(halves, 0.3f, 512);
  EXPECT_NEAR(whole.bandLevels[0], halves.bandLevels[0], 1e-6f);
}

struct CutoffCase
{
  int sampleRate;
  double highPass[3];
  double lowPass[3];
};

void PrintTo(const CutoffCase& c, std::ostream* os)
{
  *os << c.sampleRate << " Hz";
}

class BandsCutoffs : public testing::TestWithParam<CutoffCase>
{
};

// A Butterworth section is 3 dB down at its cut-off and passes its pass band at unity gain.
TEST_P(BandsCutoffs, SectionsAreDesignedAtLimitedCutoffs)
{
  const CutoffCase& c = GetParam();
  Bands bands;
  bands.reset(2, c.sampleRate);
  const double fs = c.sampleRate;
  for (int k = 0; k < 3; ++k)
  {
    SCOPED_TRACE(k);
    EXPECT_NEAR(gainAt(bands.highPass[k], c.highPass[k], fs), 1.0 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(gainAt(bands.lowPass[k], c.lowPass[k], fs), 1.0 / std::sqrt(2.0), 1e-9);
    // The sections are probed at opposite ends: half the sample rate is the far end of a high-pass
    // section's pass band, 0 Hz that of a low-pass one.
    EXPECT_NEAR(gainAt(bands.highPass[k], fs / 2.0, fs), 1.0, 1e-9);
    EXPECT_NEAR(gainAt(bands.lowPass[k], 0.0, fs), 1.0, 1e-9);
    // The numerator of a second-order Butterworth high-pass or low-pass is symmetric, so these two
    // must match exactly, not just closely.
    EXPECT_EQ(bands.highPass[k].b2, bands.highPass[k].b0);
    EXPECT_EQ(bands.lowPass[k].b2, bands.lowPass[k].b0);
  }
}

// Cut-offs are held to 0.45 of the sample rate. At 8000 that is 3600, which replaces both 4000 and
// 16000 and puts the two treble sections on the same frequency; at 32000 it is 14400 and affects
// just the treble low-pass. At 44100 the limit is 19845, so 16000 fits.
INSTANTIATE_TEST_SUITE_P(Rates, BandsCutoffs,
                         testing::Values(CutoffCase{8000, {40, 250, 3600}, {250, 3600, 3600}},
                                         CutoffCase{32000, {40, 250, 4000}, {250, 4000, 14400}},
                                         CutoffCase{44100, {40, 250, 4000}, {250, 4000, 16000}},
                                         CutoffCase{384000, {40, 250, 4000}, {250, 4000, 16000}}));

struct ResetCase
{
  int channels, sampleRate;
  int expectedChannels, expectedRate;
};

void PrintTo(const ResetCase& c, std::ostream* os)
{
  *os << "reset(" << c.channels << ", " << c.sampleRate << ")";
}

class BandsReset : public testing::TestWithParam<ResetCase>
{
};

TEST_P(BandsReset, ClampsStreamParameters)
{
  const ResetCase& c = GetParam();
  Bands bands;
  bands.reset(c.channels, c.sampleRate);
  EXPECT_EQ(bands.channels, c.expectedChannels);
  EXPECT_EQ(bands.sampleRate, c.expectedRate);
}

// Channels are held to 1..16 and the rate to 8000..384000. Zero and negative values go to the
// lower limit, and the last two cases sit on the limits themselves, which must pass unchanged.
INSTANTIATE_TEST_SUITE_P(Parameters, BandsReset,
                         testing::Values(ResetCase{0, 0, 1, 8000}, ResetCase{-3, -44100, 1, 8000},
                                         ResetCase{32, 500000, 16, 384000}, ResetCase{6, 48000, 6, 48000},
                                         ResetCase{1, 8000, 1, 8000}, ResetCase{16, 384000, 16, 384000}));

TEST(Bands, ResetClearsFilterStateAndLevels)
{
  Bands bands;
  bands.reset(2, 44100);
  SineSource source{300.0, 0.2};
  const auto values = source.block(bands, 1024);
  bands.process(values.data(), values.size());
  // Makes sure there is something to clear; otherwise the comparison below could pass without
  // reset doing anything.
  ASSERT_GT(bands.bandLevels[1], 0.0f);

  bands.reset(2, 44100);
  Bands fresh;
  fresh.reset(2, 44100);
  expectSameState(bands, fresh);
}

// Bad values in a frame must act exactly like the finite frame given beside them.
struct EquivalentFrames
{
  const char* name;
  std::vector<float> bad;
  std::vector<float> good;
};

class BandsBadSamples : public testing::TestWithParam<EquivalentFrames>
{
};

TEST_P(BandsBadSamples, ActLikeTheirFiniteEquivalent)
{
  const EquivalentFrames& c = GetParam();
  // The good frame sets the channel count, so both frames must have the same length. Each process
  // call below then gets exactly one frame.
  const int channels = static_cast<int>(c.good.size());
  Bands bad;
  Bands good;
  bad.reset(channels, 44100);
  good.reset(channels, 44100);
  for (int frame = 0; frame < 64; ++frame)
  {
    bad.process(c.bad.data(), c.bad.size());
    good.process(c.good.data(), c.good.size());
  }
  expectSameState(bad, good);
}

// A frame is reduced to the mean of its channels. A non-finite sample adds nothing but still
// counts in the divisor, so {inf, 0.5} gives 0.5 / 2 = 0.25, as {0.25, 0.25} does. Finite samples
// are limited to -4..4 before the averaging, so {10, -10, 1e30} acts as (4 - 4 + 4) / 3.
INSTANTIATE_TEST_SUITE_P(
  Frames, BandsBadSamples,
  testing::Values(EquivalentFrames{"InfinitySkippedDivisorKept", {inf, 0.5f}, {0.25f, 0.25f}},
                  EquivalentFrames{"NegativeInfinitySkipped", {-inf, 0.5f}, {0.0f, 0.5f}},
                  EquivalentFrames{"NanSkipped", {0.3f, nan}, {0.3f, 0.0f}},
                  EquivalentFrames{"AllNonFiniteIsSilence", {nan, inf, -inf}, {0.0f, 0.0f, 0.0f}},
                  EquivalentFrames{"LargeClampedToFour", {10.0f, -10.0f, 1e30f}, {4.0f, -4.0f, 4.0f}},
                  EquivalentFrames{"MaxFloatClamped", {-std::numeric_limits<float>::max()}, {-4.0f}}),
  [](const testing::TestParamInfo<EquivalentFrames>& info) { return info.param.name; });

TEST(Bands, AllNonFiniteKeepsFiltersAndLevelsAtZero)
{
  Bands bands;
  bands.reset(2, 44100);
  // These are 1024 stereo frames. One NaN let into a recursive filter would stay in its state for
  // good, so the whole state is compared, not just the levels.
  const std::vector<float> values(2048, nan);
  bands.process(values.data(), values.size());
  Bands fresh;
  fresh.reset(2, 44100);
  expectSameState(bands, fresh);
}

class BandsPrimed : public testing::Test
{
protected:
  void SetUp() override
  {
    bands.reset(2, 44100);
    SineSource source{500.0, 0.2};
    const auto values = source.block(bands, 1000);
    bands.process(values.data(), values.size());
    // A copy of the state once filters and levels have moved from zero; tests compare with it or
    // run it on as a second instance.
    before = bands;
  }

  Bands bands;
  Bands before;
  const std::vector<float> block = std::vector<float>(64, 0.7f);
};

TEST_F(BandsPrimed, NullOrShorterThanOneFrameChangesNothing)
{
  // A null pointer must be turned away even with a non-zero count, and one value is less than a
  // stereo frame. Such calls must not pass for silence either, which would lower the levels.
  bands.process(nullptr, 2048);
  bands.process(block.data(), 0);
  bands.process(block.data(), 1);
  expectSameState(bands, before);
}

TEST_F(BandsPrimed, LeftoverValuesAreIgnoredAndNotCarried)
{
  std::vector<float> withLeftover = block;
  withLeftover.push_back(nan); // the leftover must not reach the filters
  std::vector<float> next(32, -0.2f);

  // 65 values hold 32 stereo frames and one spare. If the spare were kept, it would shift the
  // channels of the next block, and the second call would bring the difference to light.
  bands.process(withLeftover.data(), withLeftover.size());
  bands.process(next.data(), next.size());
  before.process(block.data(), block.size());
  before.process(next.data(), next.size());
  expectSameState(bands, before);
}

TEST(Bands, ThreeChannelsReadThousandValuesAs333Frames)
{
  std::vector<float> values(1000);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
  values.back() = 4.0f; // ignored: it would start frame 334

  Bands thousand;
  Bands nineNineNine;
  thousand.reset(3, 48000);
  nineNineNine.reset(3, 48000);
  thousand.process(values.data(), 1000);
  nineNineNine.process(values.data(), 999);
  expectSameState(thousand, nineNineNine);

  // 333 frames of a constant RMS give the attack fraction of 333 frames, not of 334.
  Bands level;
  // Set directly because reset would design the filters; they stay pass-through here, so the RMS
  // is the constant itself.
  level.channels = 3;
  level.sampleRate = 48000;
  const std::vector<float> constant(1000, 0.1f);
  level.process(constant.data(), constant.size());
  const float target = 1.0f - std::exp(-9.0f * (0.1f - 0.0015f));
  // 333 / 1680 = 0.198 gives a fraction of 0.180. Counting 334 frames would move the level by
  // about 0.0003, far more than the tolerance.
  EXPECT_NEAR(level.bandLevels[0], target * (1.0f - std::exp(-333.0f / (0.035f * 48000.0f))), 1e-6f);
}

TEST(Bands, SixteenChannelsAfterClampReadFramesOfSixteen)
{
  Bands bands;
  bands.reset(32, 500000);
  std::vector<float> values(31, 0.5f);
  // 15 values are one short of a frame at the clamped 16 channels, so nothing may change.
  bands.process(values.data(), 15);
  Bands untouched;
  untouched.reset(32, 500000);
  expectSameState(bands, untouched);

  // 31 values hold one frame of 16 with 15 left over; dividing by the requested 32 channels would
  // give no frame at all.
  bands.process(values.data(), 31);
  Bands oneFrame;
  oneFrame.reset(16, 384000);
  oneFrame.process(values.data(), 16);
  expectSameState(bands, oneFrame);
}

TEST(Bands, BeforeResetAllBandsSeeTheSameSignal)
{
  Bands bands;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  for (int block = 0; block < 5; ++block)
  {
    // The block number scales the noise, so the first block is silence and the last reaches 0.8.
    // The levels can be compared exactly because pass-through sections do the same arithmetic in
    // the three bands.
    std::vector<float> values(1024);
    for (float& v : values)
      v = sample(random) * static_cast<float>(block) * 0.2f;
    bands.process(values.data(), values.size());
    EXPECT_EQ(bands.bandLevels[0], bands.bandLevels[1]);
    EXPECT_EQ(bands.bandLevels[0], bands.bandLevels[2]);
  }
}

TEST(Bands, HostileInputKeepsLevelsWithinRange)
{
  // Mixes non-finite values, subnormals, huge finite values and one just inside the clamp at 4.
  const float hostile[] = {nan,
                           inf,
                           -inf,
                           std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min() / 2.0f,
                           std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(),
                           1e20f,
                           -3.99f,
                           0.0f,
                           1.0f};
  std::mt19937 random(42);
  std::uniform_int_distribution<size_t> pick(0, std::size(hostile) - 1);
  // Both ranges reach past the limits at either end, so the clamping in reset is covered too. The
  // fixed seed lets a failure be repeated.
  std::uniform_int_distribution<int> channels(-2, 20);
  std::uniform_int_distribution<int> rate(-1000, 500000);
  std::uniform_int_distribution<unsigned long long> count(0, 5000);

  Bands bands;
  std::vector<float> values(5000);
  for (int round = 0; round < 300; ++round)
  {
    // Round 0 resets before the first samples; after that, state is kept for 25 rounds so that
    // damage has time to build up.
    if (round % 25 == 0)
      bands.reset(channels(random), rate(random));
    for (float& v : values)
      v = hostile[pick(random)];
    // The count may be 0 or leave part of a frame over, so those paths are mixed in as well.
    bands.process(values.data(), count(random));
    for (float level : bands.bandLevels)
    {
      ASSERT_TRUE(std::isfinite(level));
      ASSERT_GE(level, 0.0f);
      ASSERT_LE(level, 1.0f);
    }
  }
}

} // namespace
