#include "d3d11/GlConventions.h"

#include "d3d11/Gl.h"
#include "d3d11/GlPixelStore.h"
#include "d3dgl/gl_state.h"

namespace d3dgl
{

void applyLayerConventions(const GlFeatures& features)
{
  // Rows of pixels in client memory are tightly packed, and uploads and read-backs go to and
  // from that memory, never to a bound pixel buffer.
  for (const PixelStoreParameter& parameter : pixelStoreParameters)
    for (const bool unpack : {false, true})
      if (const GLenum name = parameter.name(unpack, features.es))
        glPixelStorei(name, parameter.layerValue);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

  // GL stages that Direct3D 11 does not have, or that its draws here never ask for, stay out of
  // the way: discarding, restart indices, masking and clipping of samples, dithering and clip
  // distances. (sRGB encoding is put out of the way only where a draw meets it: see DrawTarget.)
  for (GLenum off : {GL_RASTERIZER_DISCARD, GL_PRIMITIVE_RESTART_FIXED_INDEX, GL_SAMPLE_COVERAGE, GL_DITHER})
    glDisable(off);
  if (features.sampleMask)
    glDisable(GL_SAMPLE_MASK);
  if (features.clipDistances)
    for (int distance = 0; distance < GlStateSnapshot::clipDistances; ++distance)
      glDisable(GL_CLIP_DISTANCE0 + distance);
  // The programs map Direct3D's clip space onto GL's own (compiler/TargetOrientation.h).
  if (features.clipControl)
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  if (features.es)
    return;

  // Flat attributes come from the first vertex of a primitive in Direct3D. (OpenGL ES takes them
  // from the last, and has no say in it.)
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  for (GLenum off : {GL_PRIMITIVE_RESTART, GL_SAMPLE_ALPHA_TO_ONE, GL_COLOR_LOGIC_OP, GL_POLYGON_SMOOTH})
    glDisable(off);
  glEnable(GL_MULTISAMPLE);
  // A compatibility profile's alpha test and polygon stipple act after any pixel shader, and its
  // fragment colour clamping would clamp float targets that Direct3D leaves unclamped.
  if (features.compatibility)
  {
    glDisable(compatibility::alphaTest);
    glDisable(compatibility::polygonStipple);
    glClampColor(compatibility::clampFragmentColor, GL_FIXED_ONLY);
  }
}

} // namespace d3dgl
