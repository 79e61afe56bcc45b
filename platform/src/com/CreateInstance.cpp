// CoCreateInstance: the only registered class is the imaging factory.
#include <objbase.h>
#include <wincodec.h>

#include "Apartment.h"
#include "TestHooks.h"
#include "wic/ImagingFactory.h"

namespace
{
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object)
{
  if (!object)
    return E_POINTER;
  *object = nullptr;

  // Ahead of the fault check, so a call refused here never reaches shouldFail.
  if (!d3dgl::comStartedOnThisThread())
    return CO_E_NOTINITIALIZED;
  if (d3dgl::shouldFail("CoCreateInstance"))
    return E_FAIL;
  if (clsid != CLSID_WICImagingFactory || !(context & CLSCTX_INPROC_SERVER))
    return REGDB_E_CLASSNOTREG;
  if (outer)
    return CLASS_E_NOAGGREGATION;

  IWICImagingFactory* factory = d3dgl::wic::createImagingFactory();
  if (!factory)
    return E_OUTOFMEMORY;
  // QueryInterface gives the caller a reference of its own, so the Release below is due whether it
  // succeeds or not: it drops the one from creation.
  const HRESULT result = factory->QueryInterface(iid, object);
  factory->Release();
  return result;
}
