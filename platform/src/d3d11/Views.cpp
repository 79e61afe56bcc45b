/*
 * Wraps a whole 2D texture for D3D11 binding; the render target view also owns the GL framebuffer
 * that draws into that texture.
 */
#include "d3d11/Views.h"

#include "d3d11/HostStateScope.h"

namespace d3dgl
{

ShaderResourceView::ShaderResourceView(Device& owner, Texture2D& viewedTexture)
  : DeviceChild("ID3D11ShaderResourceView", owner), texture(&viewedTexture)
{
}

bool ShaderResourceView::answers(REFIID iid) const
{
  return iid == IID_ID3D11ShaderResourceView || iid == IID_ID3D11View || iid == IID_ID3D11DeviceChild;
}

RenderTargetView::RenderTargetView(Device& owner, Texture2D& target)
  : DeviceChild("ID3D11RenderTargetView", owner), texture(&target)
{
  device.makeCurrent();
  const HostStateScope hostState(device);
  glGenFramebuffers(1, &name);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, name);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.glName(), 0);
  // A constructor has no HRESULT to return, so an incomplete framebuffer is only recorded here and
  // complete() passes it on.
  renderable = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

RenderTargetView::~RenderTargetView()
{
  // GL contexts do not share framebuffer names, so the device's own context has to be current for
  // the delete.
  device.makeCurrent();
  glDeleteFramebuffers(1, &name);
}

bool RenderTargetView::answers(REFIID iid) const
{
  return iid == IID_ID3D11RenderTargetView || iid == IID_ID3D11View || iid == IID_ID3D11DeviceChild;
}

} // namespace d3dgl
