// The pixel-store parameters of a context, by their names for read-back (pack) and for upload
// (unpack), with the ones OpenGL ES 3 has: the layer sets them all for its own transfers and a
// snapshot of a host's state keeps them.
#pragma once

#include "d3d11/Gl.h"
#include "d3dgl/gl_state.h"

namespace d3dgl
{

struct PixelStoreParameter
{
  GLenum pack;
  GLenum unpack;
  int GlStateSnapshot::PixelStore::*field;
  bool esPacks;   // OpenGL ES has the pack parameter
  bool esUnpacks; // and the unpack one
  int layerValue; // what the layer's transfers take: tightly packed rows from client memory

  // 0 when the context has no such parameter.
  GLenum name(bool unpack, bool es) const
  {
    if (es && !(unpack ? esUnpacks : esPacks))
      return 0;
    return unpack ? this->unpack : pack;
  }
};

inline constexpr PixelStoreParameter pixelStoreParameters[] = {
  {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT, &GlStateSnapshot::PixelStore::alignment, true, true, 1},
  {GL_PACK_ROW_LENGTH, GL_UNPACK_ROW_LENGTH, &GlStateSnapshot::PixelStore::rowLength, true, true, 0},
  {GL_PACK_IMAGE_HEIGHT, GL_UNPACK_IMAGE_HEIGHT, &GlStateSnapshot::PixelStore::imageHeight, false, true, 0},
  {GL_PACK_SKIP_PIXELS, GL_UNPACK_SKIP_PIXELS, &GlStateSnapshot::PixelStore::skipPixels, true, true, 0},
  {GL_PACK_SKIP_ROWS, GL_UNPACK_SKIP_ROWS, &GlStateSnapshot::PixelStore::skipRows, true, true, 0},
  {GL_PACK_SKIP_IMAGES, GL_UNPACK_SKIP_IMAGES, &GlStateSnapshot::PixelStore::skipImages, false, true, 0},
  {GL_PACK_SWAP_BYTES, GL_UNPACK_SWAP_BYTES, &GlStateSnapshot::PixelStore::swapBytes, false, false, 0},
  {GL_PACK_LSB_FIRST, GL_UNPACK_LSB_FIRST, &GlStateSnapshot::PixelStore::lsbFirst, false, false, 0},
};

} // namespace d3dgl
