// CoInitializeEx / CoUninitialize with per-thread apartment bookkeeping.
#include "Apartment.h"

#include <atomic>

#include <objbase.h>

#include "d3dgl/testing.h"

namespace
{

enum class ApartmentKind
{
  None,
  SingleThreaded,
  MultiThreaded,
};

// Each successful start (S_OK or S_FALSE) adds one to `starts`; each CoUninitialize takes one off.
// The kind is fixed by the first start and forgotten when the count returns to zero.
struct ThreadApartment
{
  ApartmentKind kind = ApartmentKind::None;
  int starts = 0;
};

thread_local ThreadApartment apartment;

std::atomic<int> initializeSucceeded{0};
std::atomic<int> uninitializeCalls{0};

} // namespace

namespace d3dgl
{

bool comStartedOnThisThread()
{
  return apartment.starts > 0;
}

ComCounts comCounts()
{
  ComCounts counts;
  counts.initializeSucceeded = initializeSucceeded.load();
  counts.uninitialize = uninitializeCalls.load();
  return counts;
}

} // namespace d3dgl

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit)
{
  if (reserved)
    return E_INVALIDARG;

  const ApartmentKind requested =
    (coInit & COINIT_APARTMENTTHREADED) ? ApartmentKind::SingleThreaded : ApartmentKind::MultiThreaded;
  if (apartment.starts > 0 && apartment.kind != requested)
    return RPC_E_CHANGED_MODE;

  const HRESULT result = apartment.starts == 0 ? S_OK : S_FALSE;
  apartment.kind = requested;
  ++apartment.starts;
  ++initializeSucceeded;
  return result;
}

void CoUninitialize()
{
  // Counted even when unbalanced: an end without a start is its caller's fault, and must show.
  ++uninitializeCalls;
  if (apartment.starts == 0)
    return;
  if (--apartment.starts == 0)
    apartment.kind = ApartmentKind::None;
}
