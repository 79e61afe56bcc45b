// COM on Linux: the root interface.
#pragma once

#include <windows.h>

extern "C" D3DGL_API const IID IID_IUnknown;

struct IUnknown
{
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
  // Protected and non-virtual: an object can't be deleted through an interface pointer, only ended
  // by its own Release.
  ~IUnknown() = default;
};
