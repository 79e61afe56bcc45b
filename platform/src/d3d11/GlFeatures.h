// What the OpenGL context a device draws through is and has: desktop OpenGL 4.5 (core or
// compatibility profile) or OpenGL ES 3.0 and later, and the parts beyond OpenGL ES 3.0 that the
// layer uses, or must put out of the way of its draws, where a context has them. The layer draws
// through what both kinds have; these decide the rest.
#pragma once

#include <string>

#include "d3d11/Gl.h"

namespace d3dgl
{

struct GlFeatures
{
  bool es = false; // OpenGL ES; otherwise desktop OpenGL
  int major = 0;
  int minor = 0;
  bool compatibility = false; // a desktop compatibility profile

  // Desktop OpenGL 4.5 has each of these; OpenGL ES by its version or an extension.
  bool clipControl = false;         // EXT_clip_control
  bool depthClamp = false;          // EXT_depth_clamp
  bool clipDistances = false;       // EXT_clip_cull_distance
  bool srgbWriteControl = false;    // EXT_sRGB_write_control
  bool sampleMask = false;          // OpenGL ES 3.1
  bool textureLevelQueries = false; // OpenGL ES 3.1: the size of a host's texture
  bool borderClamp = false;         // OpenGL ES 3.2, EXT_ or OES_texture_border_clamp
  bool mirrorClampToEdge = false;   // EXT_texture_mirror_clamp_to_edge
  // An extension on desktop OpenGL 4.5 too (core from 4.6).
  bool anisotropicFiltering = false;

  bool atLeast(int wantMajor, int wantMinor) const
  {
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
  }
};

// Reads the kind, version and extensions of the context current on the calling thread, taking
// the few GL functions it needs from `loader` itself. False, with `why` saying what is needed,
// when the context cannot serve: OpenGL ES below 3.0 or desktop OpenGL below 4.5.
bool readGlFeatures(const GlLoader& loader, GlFeatures& features, std::string& why);

// The same for a context whose functions the layer has already taken (a snapshot of a host's state
// taken outside any of the layer's calls); all false when it cannot serve.
GlFeatures currentGlFeatures();

} // namespace d3dgl
