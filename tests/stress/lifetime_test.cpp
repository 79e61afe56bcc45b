// Lifetimes over many cycles: Init/DeInit spans, loads and unloads of the library, and every
// way Init can fail, each followed by DeInit. The census of live objects must come back to its
// starting value every time, COM starts and ends must pair up, and the process must not grow.
#include <cstdio>
#include <fstream>
#include <string>

#include <malloc.h>

#include "addon/Harness.h"
#include "support/BadIcons.h"
#include "support/InitFaults.h"
#include "support/Leftovers.h"

namespace
{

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

// The allocator keeps freed memory at the top of its heap for reuse, and how much it keeps swings
// by several MiB from one cycle to the next (whole 4.3 MiB blocks, freed in a different order when
// the machine is busy). Handing that back first leaves the memory still in use.
long residentKiB()
{
  malloc_trim(0);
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

class Lifetime : public ::testing::Test
{
protected:
  void SetUp() override { d3dgl::clearFaults(); }
  void TearDown() override { d3dgl::clearFaults(); }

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
  const Leftovers leftovers;

  auto span = [&harness, &leftovers](int round)
  {
    ASSERT_TRUE(harness.host.start(2, 44100, 16)) << "round " << round;
    harness.host.render();
    harness.host.stop();
    ASSERT_EQ(leftovers.text(), "") << "round " << round;
  };
  // The driver's memory and the allocator's arenas grow over the first spans, then stay flat; on a
  // busy machine, where the driver's threads run late, that takes a few hundred spans.
  const int settlingRounds = residentSizeIsMeaningful ? cycles / 2 : 0;
  for (int round = 0; round < settlingRounds && !HasFatalFailure(); ++round)
    span(round);
  const long resident = residentKiB();
  for (int round = 0; round < cycles && !HasFatalFailure(); ++round)
    span(round);
  expectNoGrowth(resident, "Init/DeInit");
}

TEST_F(Lifetime, ThousandLoadsAndUnloadsOfTheLibrary)
{
  host::RenderTarget target(8, 8);
  const Leftovers leftovers;
  host::InstanceProperties properties;
  properties.device = target.context();
  properties.width = 8;
  properties.height = 8;

  auto load = [&](int round)
  {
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
    ASSERT_EQ(leftovers.text(), "") << "round " << round;
  }
  expectNoGrowth(resident, "load/unload");
}

TEST_F(Lifetime, EveryFailingInitFollowedByDeInitLeavesNothing)
{
  host::RenderTarget target(8, 8);
  const Leftovers leftovers;
  // Each way of failing, twice over on the same instance: the second round must not find
  // anything the first one left.
  auto failingSpans = [&](const std::string& what, const std::string& addonPath, const InitFault* fault)
  {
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
        d3dgl::failCall(fault->operation, fault->occurrence);
      EXPECT_FALSE(host.start(2, 44100, 16));
      d3dgl::clearFaults();
      host.render();
      host.stop();
      EXPECT_EQ(leftovers.text(), "");
    }
    host.destroy();
  };

  for (const InitFault& fault : initFaults)
    failingSpans(std::string(fault.operation) + " #" + std::to_string(fault.occurrence), ORVANE_ADDON_DIR, &fault);
  for (const badicons::BadIcon& icon : badicons::badIcons())
  {
    const badicons::IconPackage package(icon.name, icon.present ? &icon.bytes : nullptr);
    failingSpans("icon " + icon.name, package.path(), nullptr);
  }
  EXPECT_EQ(leftovers.text(), "");

  // The largest icon allowed still loads.
  const std::string largest = badicons::greyPng(4096, 4096);
  const badicons::IconPackage package("4096", &largest);
  host::KodiHost host(ORVANE_ADDON_DIR);
  host.addonPath = package.path();
  host::InstanceProperties properties;
  properties.device = target.context();
  properties.width = 8;
  properties.height = 8;
  ASSERT_EQ(host.create(properties), ADDON_STATUS_OK);
  EXPECT_TRUE(host.start(2, 44100, 16));
  host.stop();
  host.destroy();
  EXPECT_EQ(leftovers.text(), "");
}

} // namespace
