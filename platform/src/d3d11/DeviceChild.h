// Base of every object a device makes: keeps the device (and its GL context) alive while it lives.
#pragma once

#include <d3d11.h>

#include "ComObject.h"
#include "d3d11/Device.h"

namespace standin
{

template <class Interface>
class DeviceChild : public ComObject<Interface>
{
public:
  DeviceChild(const char* interfaceName, Device& owner) : ComObject<Interface>(interfaceName), device(owner)
  {
    device.retainChild();
  }
  ~DeviceChild() override { device.releaseChild(); }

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

} // namespace standin
