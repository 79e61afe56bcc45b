/*
 * Swaps the host's GL state for the layer's between constructor and destructor; without a host
 * context saved stays empty and nothing is restored.
 */
#include "d3d11/HostStateScope.h"

#include "d3d11/Device.h"
#include "d3d11/GlConventions.h"
#include "d3d11/GlStateAccess.h"

namespace d3dgl
{

HostStateScope::HostStateScope(const Device& device)
{
  if (!device.hostContext())
    return;
  features = &device.glFeatures();
  saved = saveGlState(*features);
  applyLayerConventions(*features);
}

HostStateScope::~HostStateScope()
{
  if (saved)
    restoreGlState(*saved, *features);
}

} // namespace d3dgl
