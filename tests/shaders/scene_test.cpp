/*
 * Checks the bytes writeScene produces against fixed offsets, reading them back as raw memory
 * instead of through Scene's own members, so a moved or reordered field shows up as a wrong value.
 * One state with known values covers the whole layout, a default state covers the resting values,
 * and a third covers exact bit copying.
 */
#include "shaders/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{

// Copies the bytes out because a char buffer promises no float alignment and may not be read
// through a float pointer.
float floatAt(const unsigned char* bytes, std::size_t offset)
{
  float value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

visuals::SceneState knownState()
{
  visuals::SceneState state;
  state.currentMode = 6;
  state.previousMode = 3;
  state.transitionMix = 0.0256f;
  state.smoothedLevels[0] = 0.81f;
  state.smoothedLevels[1] = 0.42f;
  state.smoothedLevels[2] = 0.13f;
  state.transient = 0.97f;
  state.elapsedSeconds = 12345.678f;
  state.memoryTimer = 0.2f;
  state.previousBass = 0.5f;
  // Each element gets its own exactly representable value, such as 17.375 for [17][2], so swapped
  // rows or columns cannot pass.
  for (int i = 0; i < visuals::memoryEntries; ++i)
    for (int j = 0; j < 4; ++j)
      state.levelMemory[i][j] = static_cast<float>(i) + 0.125f * static_cast<float>(j + 1);
  return state;
}

TEST(SceneBlock, FillsEveryOffsetFromTheStateAndDrawingArea)
{
  const visuals::SceneState state = knownState();
  unsigned char bytes[sizeof(Scene)];
  // The filler makes a float that writeScene skips read as a value no expectation holds.
  std::memset(bytes, 0xCD, sizeof bytes);
  writeScene(bytes, state, 120, 45, 1680, 1050);

  const struct
  {
    std::size_t offset;
    float value;
  } table[] = {
    {0, 1680.0f}, {4, 1050.0f}, {8, 12345.678f}, {12, 6.0f},    {16, 0.81f},  {20, 0.42f},
    {24, 0.13f},  {28, 0.97f},  {32, 3.0f},      {36, 0.0256f}, {40, 120.0f}, {44, 45.0f},
  };
  for (const auto& entry : table)
    EXPECT_EQ(floatAt(bytes, entry.offset), entry.value) << "byte offset " << entry.offset;

  for (int i = 0; i < visuals::memoryEntries; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(floatAt(bytes, 48 + 16 * i + 4 * j), state.levelMemory[i][j]) << "memory " << i << "." << j;
}

TEST(SceneBlock, SettledModeZeroReadsAsZeroAndFullMix)
{
  visuals::SceneState state;
  unsigned char bytes[sizeof(Scene)];
  std::memset(bytes, 0xCD, sizeof bytes);
  writeScene(bytes, state, 0, 0, 1, 1);
  EXPECT_EQ(floatAt(bytes, 12), 0.0f);
  EXPECT_EQ(floatAt(bytes, 36), 1.0f);
  for (std::size_t offset = 48; offset < sizeof(Scene); offset += 4)
    EXPECT_EQ(floatAt(bytes, offset), 0.0f) << "byte offset " << offset;
}

TEST(SceneBlock, CopiesLevelMemoryBitForBit)
{
  visuals::SceneState state = knownState();
  state.levelMemory[0][0] = -0.0f;
  state.levelMemory[31][3] = std::numeric_limits<float>::denorm_min();
  // A quiet NaN with payload 0x1234, which == could not check since NaN never equals itself.
  const std::uint32_t nanWithPayload = 0x7FC01234u;
  std::memcpy(&state.levelMemory[17][2], &nanWithPayload, sizeof nanWithPayload);

  unsigned char bytes[sizeof(Scene)];
  writeScene(bytes, state, 0, 0, 800, 600);
  // 512 bytes are 32 entries of four 4-byte floats.
  EXPECT_EQ(std::memcmp(bytes + 48, state.levelMemory, 512), 0);
}

} // namespace
