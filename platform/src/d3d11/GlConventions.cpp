#include "d3d11/GlConventions.h"

#include "d3d11/Gl.h"
#include "d3d11/GlSettings.h"

namespace d3dgl
{

void applyLayerConventions(const GlFeatures& features)
{
  // The forced rows of the settings table that the context has.
  GlSettingRows forced;
  for (std::size_t row = 0; row < glSettingCount; ++row)
    forced[row] = glSettings[row].forced && hasSetting(features, glSettings[row]);
  writeSettings(features, forced, forcedSettingValues());
  // Uploads and read-backs go to and from client memory, never to a bound pixel buffer.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  // Textures the layer makes, uploads to or asks about are bound on unit 0, one of those whose
  // bindings the snapshot keeps; a host's active unit may be beyond them.
  glActiveTexture(GL_TEXTURE0);
}

} // namespace d3dgl
