// Brackets one call of the layer that touches GL state on a device attached to a host's context:
// the host's state is saved and the layer's conventions set at the start, and the host's state is
// back when the scope ends. Does nothing on a headless device, whose context is its own.
#pragma once

#include <optional>

#include "d3d11/GlFeatures.h"
#include "d3dgl/gl_state.h"

namespace d3dgl
{

class Device;

class HostStateScope
{
public:
  explicit HostStateScope(const Device& device);
  ~HostStateScope();
  HostStateScope(const HostStateScope&) = delete;
  HostStateScope& operator=(const HostStateScope&) = delete;

private:
  std::optional<GlStateSnapshot> saved;
  const GlFeatures* features = nullptr;
};

} // namespace d3dgl
