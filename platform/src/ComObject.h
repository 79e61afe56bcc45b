// Reference counting and census registration shared by every COM object of the layer.
#pragma once

#include <atomic>

#include <windows.h>

#include "TestHooks.h"

namespace d3dgl
{

// Implements IUnknown for a class with one interface chain. `Interface` is the most derived
// interface; QueryInterface answers the IIDs given to the constructor.
template <class Interface>
class ComObject : public Interface
{
public:
  explicit ComObject(const char* interfaceName) : name(interfaceName) { countObject(name, +1); }
  virtual ~ComObject() { countObject(name, -1); }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override
  {
    const ULONG left = --refs;
    if (left == 0)
      delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
  {
    if (!object)
      return E_POINTER;
    if (iid == IID_IUnknown || answers(iid))
    {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  ULONG referenceCount() const { return refs; }

protected:
  // Overridden to list the IIDs of the interface chain.
  virtual bool answers(REFIID iid) const = 0;

private:
  std::atomic<ULONG> refs{1};
  const char* name;
};

} // namespace d3dgl
