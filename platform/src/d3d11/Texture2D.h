// ID3D11Texture2D: a GL texture with immutable storage, or plain memory for staging textures.
// Every texture has one level: mip chains are refused, as nothing here samples one. Dynamic
// textures keep a memory copy that a discarding Map hands out and Unmap uploads. Copies between GL
// textures are framebuffer blits and read-backs go through a framebuffer: OpenGL ES 3.0 has neither
// image copies nor texture read-back.
#pragma once

#include <vector>

#include "d3d11/DeviceChild.h"
#include "d3d11/Formats.h"
#include "d3d11/Gl.h"

namespace d3dgl
{

class Texture2D final : public DeviceChild<ID3D11Texture2D>
{
public:
  static HRESULT validate(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* initialData,
                          const GlFeatures& features);
  // `desc` must have passed validate.
  Texture2D(Device& device, const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* initialData);
  ~Texture2D() override;

  void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION* pResourceDimension) override;
  void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* pDesc) override { *pDesc = desc; }

  HRESULT map(UINT subresource, D3D11_MAP type, D3D11_MAPPED_SUBRESOURCE& mapped);
  void unmap(UINT subresource);
  // Copies the pixels of `source`, which has the same size and format.
  void copyFrom(const Texture2D& source);
  bool sameShapeAs(const Texture2D& other) const;

  const D3D11_TEXTURE2D_DESC& description() const { return desc; }
  GLuint glName() const { return name; }

private:
  bool answers(REFIID iid) const override;
  UINT rowBytes() const;
  void upload(const void* bytes, UINT rowPitch);
  // `source`'s GL texture into this one's GL texture, or into its memory.
  void blitFrom(const Texture2D& source);
  void readBack(const Texture2D& source);

  const D3D11_TEXTURE2D_DESC desc;
  const TextureFormat& format;
  GLuint name = 0;
  std::vector<unsigned char> memory; // staging and dynamic textures
  bool mapped = false;
};

} // namespace d3dgl
