#include "d3d11/Views.h"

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
  glCreateFramebuffers(1, &name);
  glNamedFramebufferTexture(name, GL_COLOR_ATTACHMENT0, target.glName(), 0);
  glNamedFramebufferDrawBuffer(name, GL_COLOR_ATTACHMENT0);
}

RenderTargetView::~RenderTargetView()
{
  device.makeCurrent();
  glDeleteFramebuffers(1, &name);
}

bool RenderTargetView::complete() const
{
  device.makeCurrent();
  return glCheckNamedFramebufferStatus(name, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool RenderTargetView::answers(REFIID iid) const
{
  return iid == IID_ID3D11RenderTargetView || iid == IID_ID3D11View || iid == IID_ID3D11DeviceChild;
}

} // namespace d3dgl
