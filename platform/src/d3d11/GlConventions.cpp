#include "d3d11/GlConventions.h"

#include "d3d11/Gl.h"
#include "d3dgl/gl_state.h"

namespace d3dgl
{

bool compatibilityProfile()
{
  GLint profile = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  return (profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0;
}

void applyLayerConventions()
{
  // Flat attributes come from the first vertex of a primitive in Direct3D.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // The programs map Direct3D's clip space onto GL's own (compiler/TargetOrientation.h).
  glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);

  // Rows of pixels in client memory are tightly packed, and uploads and read-backs go to and
  // from that memory, never to a bound pixel buffer.
  for (GLenum alignment : {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT})
    glPixelStorei(alignment, 1);
  for (GLenum zero :
       {GL_PACK_ROW_LENGTH, GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_IMAGES,
        GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH, GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_PIXELS,
        GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_IMAGES, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST})
    glPixelStorei(zero, 0);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

  // GL stages that Direct3D 11 does not have, or that its draws here never ask for, stay out of
  // the way: sRGB encoding, discarding, restart indices, masking and clipping of samples,
  // antialiased polygon edges and dithering.
  for (GLenum off :
       {GL_FRAMEBUFFER_SRGB, GL_RASTERIZER_DISCARD, GL_PRIMITIVE_RESTART, GL_PRIMITIVE_RESTART_FIXED_INDEX,
        GL_SAMPLE_MASK, GL_SAMPLE_COVERAGE, GL_SAMPLE_ALPHA_TO_ONE, GL_COLOR_LOGIC_OP, GL_POLYGON_SMOOTH, GL_DITHER})
    glDisable(off);
  // A compatibility profile's alpha test and polygon stipple act after any pixel shader, and its
  // fragment colour clamping would clamp float targets that Direct3D leaves unclamped.
  if (compatibilityProfile())
  {
    glDisable(compatibility::alphaTest);
    glDisable(compatibility::polygonStipple);
    glClampColor(compatibility::clampFragmentColor, GL_FIXED_ONLY);
  }
  for (int distance = 0; distance < GlStateSnapshot::clipDistances; ++distance)
    glDisable(GL_CLIP_DISTANCE0 + distance);
  glEnable(GL_MULTISAMPLE);
}

} // namespace d3dgl
