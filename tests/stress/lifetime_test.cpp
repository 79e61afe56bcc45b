// Lifetimes over many cycles: Init/DeInit spans, loads and unloads of the library, and every
// way Init can fail, each followed by DeInit. The census of live objects must come back to its
// starting value every time, COM starts and ends must pair up, and the process must not grow.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <zlib.h>

#include "addon/Harness.h"

namespace
{
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers keep freed memory in quarantine and map shadow memory, so the resident size says
// nothing about leaks there; LeakSanitizer checks them instead.
constexpr bool residentSizeIsMeaningful = false;
#else
constexpr bool residentSizeIsMeaningful = true;
#endif

// Growth allowed over a thousand cycles: allocator caches and the driver's pools settle late.
constexpr long slackKiB = 8 * 1024;

constexpr int cycles = 1000;

long residentKiB()
{
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key)
  {
    if (key == "VmRSS:")
    {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1024, '\n');
  }
  return 0;
}

std::string censusText()
{
  std::string text;
  for (const auto& entry : standin::census())
    text += entry.first + "=" + std::to_string(entry.second) + " ";
  return text;
}

class Lifetime : public ::testing::Test
{
protected:
  void SetUp() override { standin::clearFaults(); }
  void TearDown() override { standin::clearFaults(); }

  void expectComPaired(const standin::ComCounts& before)
  {
    const standin::ComCounts now = standin::comCounts();
    EXPECT_EQ(now.initializeSucceeded - before.initializeSucceeded, now.uninitialize - before.uninitialize);
  }

  void expectNoGrowth(long before, const char* what)
  {
    if (residentSizeIsMeaningful)
    {
      const long after = residentKiB();
      std::printf("%s: resident size %ld KiB before, %ld KiB after\n", what, before, after);
      EXPECT_LE(after - before, slackKiB) << what;
    }
  }
};

TEST_F(Lifetime, ThousandInitDeInitSpans)
{
  Harness harness(8, 8);
  harness.create();
  const int live = standin::liveObjects();
  const standin::ComCounts com = standin::comCounts();

  auto span = [&harness, live](int round) {
    ASSERT_TRUE(harness.host.start(2, 44100, 16)) << "round " << round;
    harness.host.render();
    harness.host.stop();
    ASSERT_EQ(standin::liveObjects(), live) << "round " << round << ": " << censusText();
  };
  // The driver's memory grows over the first few dozen spans, then stays flat.
  const int settlingRounds = residentSizeIsMeaningful ? 100 : 0;
  for (int round = 0; round < settlingRounds && !HasFatalFailure(); ++round)
    span(round);
  const long resident = residentKiB();
  for (int round = 0; round < cycles && !HasFatalFailure(); ++round)
    span(round);
  expectNoGrowth(resident, "Init/DeInit");
  expectComPaired(com);
}

TEST_F(Lifetime, ThousandLoadsAndUnloadsOfTheLibrary)
{
  host::RenderTarget target(8, 8);
  const int live = standin::liveObjects();
  host::InstanceProperties properties;
  properties.device = target.context();
  properties.width = 8;
  properties.height = 8;

  auto load = [&](int round) {
    host::KodiHost host(ORVANE_ADDON_DIR);
    EXPECT_EQ(host.create(properties), ADDON_STATUS_OK) << "round " << round;
    host.changeSetting("preset", "3");
    host.destroy();
  };
  for (int round = 0; round < (residentSizeIsMeaningful ? 20 : 0); ++round)
    load(round);
  const long resident = residentKiB();
  for (int round = 0; round < cycles; ++round)
  {
    load(round);
    ASSERT_EQ(standin::liveObjects(), live) << "round " << round << ": " << censusText();
  }
  expectNoGrowth(resident, "load/unload");
}

// PNG files written here, so every kind of bad icon can be made on the spot.
std::string pngChunk(const char* type, const std::string& data)
{
  std::string chunk;
  auto put32 = [&chunk](unsigned long value) {
    for (int shift = 24; shift >= 0; shift -= 8)
      chunk += static_cast<char>((value >> shift) & 0xff);
  };
  put32(data.size());
  const std::string body = std::string(type) + data;
  chunk += body;
  put32(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return chunk;
}

// An 8-bit grey image of the given size, all black; rows are only stored for small images.
std::string greyPng(unsigned width, unsigned height, bool storeRows = true)
{
  std::string header;
  for (unsigned value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8)
      header += static_cast<char>((value >> shift) & 0xff);
  header += std::string("\x08\x00\x00\x00\x00", 5);
  std::string raw;
  if (storeRows)
    raw.assign(static_cast<size_t>(width + 1) * height, '\0');
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(packedSize);
  return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", packed) +
         pngChunk("IEND", "");
}

// A package folder whose resources/icon.png holds `bytes`, or has none.
std::string packageWithIcon(const std::string& name, const std::string* bytes)
{
  const fs::path folder = fs::temp_directory_path() / ("orvane-lifetime-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder / "resources");
  if (bytes)
    std::ofstream(folder / "resources" / "icon.png", std::ios::binary) << *bytes;
  return folder.string();
}

TEST_F(Lifetime, EveryFailingInitFollowedByDeInitLeavesNothing)
{
  struct Fault
  {
    const char* operation;
    int occurrence;
  };
  const Fault faults[] = {
      {"D3DCompile", 1},         {"D3DCompile", 2},           {"CreateVertexShader", 1},
      {"CreatePixelShader", 1},  {"CreateInputLayout", 1},    {"CreateBuffer", 1},
      {"CreateBuffer", 2},       {"CoCreateInstance", 1},     {"CreateTexture2D", 1},
      {"CreateShaderResourceView", 1}, {"CreateSamplerState", 1}, {"CreateBlendState", 1},
      {"CreateRasterizerState", 1},    {"CreateDepthStencilState", 1},
  };
  const std::string real = [] {
    std::ifstream in(fs::path(ORVANE_ADDON_DIR) / "resources" / "icon.png", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  ASSERT_GT(real.size(), 100u);
  struct Icon
  {
    const char* name;
    std::string bytes;
    bool present;
  };
  const Icon icons[] = {
      {"missing", "", false},
      {"empty", "", true},
      {"truncated", real.substr(0, real.size() / 3), true},
      {"header-only", real.substr(0, 40), true},
      {"not-png", "GIF89a and then some", true},
      {"zero-width", greyPng(0, 4), true},
      {"zero-height", greyPng(4, 0), true},
      {"4097-wide", greyPng(4097, 1), true},
      {"4097-tall", greyPng(1, 4097), true},
      {"huge-declared", greyPng(1000000, 1000000, false), true},
  };

  host::RenderTarget target(8, 8);
  const int live = standin::liveObjects();
  const standin::ComCounts com = standin::comCounts();
  // Each way of failing, twice over on the same instance: the second round must not find
  // anything the first one left.
  auto failingSpans = [&](const std::string& what, const std::string& addonPath, const Fault* fault) {
    SCOPED_TRACE(what);
    host::KodiHost host(ORVANE_ADDON_DIR);
    host.addonPath = addonPath;
    host::InstanceProperties properties;
    properties.device = target.context();
    properties.width = 8;
    properties.height = 8;
    ASSERT_EQ(host.create(properties), ADDON_STATUS_OK);
    for (int round = 0; round < 2; ++round)
    {
      if (fault)
        standin::failCall(fault->operation, fault->occurrence);
      EXPECT_FALSE(host.start(2, 44100, 16));
      standin::clearFaults();
      host.render();
      host.stop();
      EXPECT_EQ(standin::liveObjects(), live) << censusText();
    }
    host.destroy();
  };

  for (const Fault& fault : faults)
    failingSpans(std::string(fault.operation) + " #" + std::to_string(fault.occurrence), ORVANE_ADDON_DIR, &fault);
  for (const Icon& icon : icons)
    failingSpans(std::string("icon ") + icon.name, packageWithIcon(icon.name, icon.present ? &icon.bytes : nullptr),
                 nullptr);
  expectComPaired(com);
  EXPECT_EQ(standin::liveObjects(), live) << censusText();

  // The largest icon allowed still loads.
  const std::string largest = greyPng(4096, 4096);
  host::KodiHost host(ORVANE_ADDON_DIR);
  host.addonPath = packageWithIcon("4096", &largest);
  host::InstanceProperties properties;
  properties.device = target.context();
  properties.width = 8;
  properties.height = 8;
  ASSERT_EQ(host.create(properties), ADDON_STATUS_OK);
  EXPECT_TRUE(host.start(2, 44100, 16));
  host.stop();
  host.destroy();
  EXPECT_EQ(standin::liveObjects(), live) << censusText();
}

} // namespace
