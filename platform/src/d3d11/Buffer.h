// ID3D11Buffer: a GL buffer (a ring of slots for dynamic buffers), or plain memory for staging
// buffers (which the GPU never reads). Constant buffers keep their contents in processor memory too.
#pragma once

#include <memory>
#include <vector>

#include "compiler/UniformBranches.h"
#include "d3d11/BufferRing.h"
#include "d3d11/DeviceChild.h"
#include "d3d11/Gl.h"

namespace d3dgl
{

class Buffer final : public DeviceChild<ID3D11Buffer>
{
public:
  static HRESULT validate(const D3D11_BUFFER_DESC& desc, const D3D11_SUBRESOURCE_DATA* initialData);
  Buffer(Device& device, const D3D11_BUFFER_DESC& desc, const D3D11_SUBRESOURCE_DATA* initialData);
  ~Buffer() override;

  void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION* pResourceDimension) override;
  void STDMETHODCALLTYPE GetDesc(D3D11_BUFFER_DESC* pDesc) override { *pDesc = desc; }

  HRESULT map(D3D11_MAP type, D3D11_MAPPED_SUBRESOURCE& mapped);
  void unmap();
  // Copies all bytes of `source`, which has the same size.
  void copyFrom(const Buffer& source);

  const D3D11_BUFFER_DESC& description() const { return desc; }
  GLuint glName() const { return ring ? ring->glName() : name; }
  // The current contents of a constant buffer in processor memory; empty for other buffers.
  ConstantBytes constantBytes() const { return {constantShadow.data(), constantShadow.size()}; }

private:
  bool answers(REFIID iid) const override;

  const D3D11_BUFFER_DESC desc;
  GLuint name = 0;
  std::unique_ptr<BufferRing> ring;   // dynamic buffers
  unsigned char* slotBytes = nullptr; // the ring's mapping while the buffer is mapped
  std::vector<unsigned char> stagingBytes;
  // The contents of a constant buffer in processor memory: draws read branch conditions from here.
  std::vector<unsigned char> constantShadow;
  bool mapped = false;
};

} // namespace d3dgl
