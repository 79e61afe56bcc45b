// CoInitializeEx / CoUninitialize with per-thread apartment bookkeeping.
#include "Apartment.h"

#include <objbase.h>

#include "TestHooks.h"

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

} // namespace

namespace d3dgl
{

bool comStartedOnThisThread()
{
  return apartment.starts > 0;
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
  d3dgl::countComStart();
  return result;
}

void CoUninitialize()
{
  // Counted even when unbalanced: an end without a start is its caller's fault, and must show.
  d3dgl::countComEnd();
  if (apartment.starts == 0)
    return;
  if (--apartment.starts == 0)
    apartment.kind = ApartmentKind::None;
}
