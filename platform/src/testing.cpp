#include "standin/testing.h"

#include <atomic>
#include <mutex>

#include "ComObject.h"
#include "d3d11/Device.h"
#include "d3d11/Gl.h"
#include "render/ComRef.h"

namespace standin
{
namespace
{
std::mutex lock;
std::map<std::string, int> live;
std::map<std::string, int> faults;
// Read without the lock on every Map and Create, so that no armed fault costs one load.
std::atomic<bool> faultsArmed{false};
// Read without the lock on every context call, so that a journal that is off costs one load.
std::atomic<bool> journalOn{false};
std::vector<std::string> entries;
// Read without the lock on every Unmap of a constant buffer.
std::atomic<ConstantBufferHook> constantHook{nullptr};
// Read without the lock at every draw of a shader with uniform branches.
std::atomic<bool> folding{true};
std::atomic<int> variantsBuilt{0};
} // namespace

void countObject(const char* interfaceName, int delta)
{
  std::lock_guard<std::mutex> guard(lock);
  int& count = live[interfaceName];
  count += delta;
  if (count == 0)
    live.erase(interfaceName);
}

int liveObjects()
{
  std::lock_guard<std::mutex> guard(lock);
  int total = 0;
  for (const auto& entry : live)
    total += entry.second;
  return total;
}

int liveObjects(const std::string& interfaceName)
{
  std::lock_guard<std::mutex> guard(lock);
  const auto found = live.find(interfaceName);
  return found == live.end() ? 0 : found->second;
}

std::map<std::string, int> census()
{
  std::lock_guard<std::mutex> guard(lock);
  return live;
}

void failCall(const std::string& operation, int occurrence)
{
  std::lock_guard<std::mutex> guard(lock);
  faults[operation] = occurrence;
  faultsArmed = true;
}

void clearFaults()
{
  std::lock_guard<std::mutex> guard(lock);
  faults.clear();
  faultsArmed = false;
}

bool shouldFail(const char* operation)
{
  if (!faultsArmed.load(std::memory_order_relaxed))
    return false;
  std::lock_guard<std::mutex> guard(lock);
  const auto found = faults.find(operation);
  if (found == faults.end())
    return false;
  if (--found->second > 0)
    return false;
  faults.erase(found);
  faultsArmed = !faults.empty();
  return true;
}

void startJournal()
{
  std::lock_guard<std::mutex> guard(lock);
  entries.clear();
  journalOn = true;
}

std::vector<std::string> stopJournal()
{
  std::lock_guard<std::mutex> guard(lock);
  journalOn = false;
  return std::move(entries);
}

void journal(const char* call)
{
  if (!journalOn.load(std::memory_order_relaxed))
    return;
  std::lock_guard<std::mutex> guard(lock);
  if (journalOn)
    entries.emplace_back(call);
}

void setConstantBufferHook(ConstantBufferHook hook)
{
  constantHook.store(hook);
}

void reportConstants(ID3D11Buffer* buffer, const void* bytes, unsigned byteWidth)
{
  if (const ConstantBufferHook hook = constantHook.load(std::memory_order_relaxed))
    hook(buffer, bytes, byteWidth);
}

void setBranchFolding(bool on)
{
  folding.store(on);
}

bool branchFoldingOn()
{
  return folding.load(std::memory_order_relaxed);
}

int programVariantsBuilt()
{
  return variantsBuilt.load();
}

void countVariantBuilt()
{
  ++variantsBuilt;
}

void finishGpuWork(ID3D11DeviceContext* context)
{
  if (!context)
    return;
  render::ComRef<ID3D11Device> device;
  context->GetDevice(device.put());
  static_cast<Device*>(device.get())->makeCurrent();
  glFinish();
}

} // namespace standin
