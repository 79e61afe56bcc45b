// Base of every object a device makes: keeps the device (and its GL context) alive while it lives.
#pragma once

#include <d3d11.h>

#include "ComObject.h"
#include "d3d11/Device.h"
#include "d3d11/Gl.h"

namespace d3dgl
{

template <class Interface>
class DeviceChild : public ComObject<Interface>
{
public:
  DeviceChild(const char* interfaceName, Device& owner) : ComObject<Interface>(interfaceName), device(owner)
  {
    device.retainChild();
  }
  ~DeviceChild() override
  {
    // The driver frees what this object deleted only once the queued work that uses it has been
    // submitted; without the flush, memory grows with every object made and released between reads.
    device.makeCurrent();
    glFlush();
    device.releaseChild();
  }

  void STDMETHODCALLTYPE GetDevice(ID3D11Device** ppDevice) override
  {
    if (!ppDevice)
      return;
    device.AddRef();
    *ppDevice = &device;
  }

protected:
  Device& device;
};

} // namespace d3dgl
