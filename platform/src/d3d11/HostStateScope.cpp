#include "d3d11/HostStateScope.h"

#include "d3d11/Device.h"
#include "d3d11/GlConventions.h"

namespace d3dgl
{

HostStateScope::HostStateScope(const Device& device)
{
  if (!device.hostContext())
    return;
  saved = GlStateSnapshot::save();
  applyLayerConventions();
}

HostStateScope::~HostStateScope()
{
  if (saved)
    saved->restore();
}

} // namespace d3dgl
