// Shader-resource and render-target views of a whole 2D texture.
#pragma once

#include "d3d11/DeviceChild.h"
#include "d3d11/Gl.h"
#include "d3d11/Texture2D.h"
#include "orvane/ComRef.h"

namespace d3dgl
{

using orvane::ComRef;

class ShaderResourceView final : public DeviceChild<ID3D11ShaderResourceView>
{
public:
  ShaderResourceView(Device& device, Texture2D& texture);

  void STDMETHODCALLTYPE GetResource(ID3D11Resource** ppResource) override { texture.copyTo(ppResource); }

  const Texture2D& viewed() const { return *texture.get(); }

private:
  bool answers(REFIID iid) const override;

  // viewed() dereferences this unchecked, which holds because the constructor takes a reference
  // and nothing in the class resets it.
  ComRef<Texture2D> texture;
};

class RenderTargetView final : public DeviceChild<ID3D11RenderTargetView>
{
public:
  RenderTargetView(Device& device, Texture2D& texture);
  ~RenderTargetView() override;
  // False when GL cannot render into the texture's format.
  bool complete() const { return renderable; }

  void STDMETHODCALLTYPE GetResource(ID3D11Resource** ppResource) override { texture.copyTo(ppResource); }

  GLuint framebuffer() const { return name; }
  const Texture2D& viewed() const { return *texture.get(); }

private:
  bool answers(REFIID iid) const override;

  ComRef<Texture2D> texture;
  // Generated in the constructor and deleted in the destructor, so the framebuffer lives exactly
  // as long as the view.
  GLuint name = 0;
  // Set once, from the completeness check made with mip level 0 attached as the sole colour
  // buffer.
  bool renderable = false;
};

} // namespace d3dgl
