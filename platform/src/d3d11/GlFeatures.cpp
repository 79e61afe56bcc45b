/*
 * Decides whether the current OpenGL context can serve, and fills a GlFeatures with its kind,
 * version and optional parts. Both ways in end in read() and differ in where its three query
 * functions come from: one looks them up through a loader, so it does not rely on the layer's own
 * functions being loaded, and the other passes those. The version is judged first; extensions are
 * asked for once it has passed.
 */
#include "d3d11/GlFeatures.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace d3dgl
{
namespace
{
constexpr char esPrefix[] = "OpenGL ES ";

struct Queries
{
  PFNGLGETSTRINGPROC getString = nullptr;
  PFNGLGETINTEGERVPROC getIntegerv = nullptr;
  PFNGLGETSTRINGIPROC getStringi = nullptr;
};

// When the version is too low, `features` keeps the kind and numbers already parsed, so it means
// nothing after a false return.
bool read(const Queries& gl, GlFeatures& features, std::string& why)
{
  const auto* version = reinterpret_cast<const char*>(gl.getString(GL_VERSION));
  if (!version)
  {
    why = "the current OpenGL context reports no version";
    return false;
  }
  features = {};
  // "OpenGL ES 3.2 Mesa 22.3.6"; desktop OpenGL begins with the number: "4.5 (Core Profile) ...".
  // OpenGL ES 1 says "OpenGL ES-CM 1.1", which reads as no number here.
  features.es = std::strncmp(version, esPrefix, std::strlen(esPrefix)) == 0;
  const char* number = features.es ? version + std::strlen(esPrefix) : version;
  const bool parsed = std::sscanf(number, "%d.%d", &features.major, &features.minor) == 2;
  if (features.es && (!parsed || !features.atLeast(3, 0)))
  {
    why = std::string("the current context is ") + version + ", OpenGL ES 3.0 or desktop OpenGL 4.5 is needed";
    return false;
  }
  // A string such as "OpenGL ES-CM 1.1" lacks the exact prefix, counts as desktop and is refused
  // here because no number was parsed.
  if (!features.es && (!parsed || !features.atLeast(4, 5)))
  {
    why = std::string("the current OpenGL context is version ") + version +
          ", desktop OpenGL 4.5 or OpenGL ES 3.0 is needed";
    return false;
  }

  std::set<std::string> extensions;
  // Stays 0 if the query fails, which leaves the set empty. Names are compared whole, so one that
  // merely begins like another does not match.
  GLint count = 0;
  gl.getIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i)
    if (const auto* name = reinterpret_cast<const char*>(gl.getStringi(GL_EXTENSIONS, static_cast<GLuint>(i))))
      extensions.insert(name);
  const auto has = [&extensions](const char* name) { return extensions.count(name) != 0; };

  const bool desktop = !features.es;
  // OpenGL ES has no profiles, and the query would raise an error there.
  if (desktop)
  {
    GLint profile = 0;
    gl.getIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    features.compatibility = (profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0;
  }
  // The desktop version is known to be 4.5 or later by now, so being desktop is enough for most of
  // these. An OpenGL ES 3.1 context without extensions gets just sampleMask and
  // textureLevelQueries.
  features.clipControl = desktop || has("GL_EXT_clip_control");
  features.depthClamp = desktop || has("GL_EXT_depth_clamp");
  features.clipDistances = desktop || has("GL_EXT_clip_cull_distance");
  features.srgbWriteControl = desktop || has("GL_EXT_sRGB_write_control");
  features.sampleMask = desktop || features.atLeast(3, 1);
  features.textureLevelQueries = desktop || features.atLeast(3, 1);
  features.borderClamp =
    desktop || features.atLeast(3, 2) || has("GL_EXT_texture_border_clamp") || has("GL_OES_texture_border_clamp");
  features.mirrorClampToEdge = desktop || has("GL_EXT_texture_mirror_clamp_to_edge");
  features.anisotropicFiltering = (desktop && features.atLeast(4, 6)) || has("GL_EXT_texture_filter_anisotropic") ||
                                  has("GL_ARB_texture_filter_anisotropic");
  return true;
}
} // namespace

bool readGlFeatures(const GlLoader& loader, GlFeatures& features, std::string& why)
{
  Queries gl;
  gl.getString = reinterpret_cast<PFNGLGETSTRINGPROC>(loader.lookup("glGetString"));
  gl.getIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(loader.lookup("glGetIntegerv"));
  gl.getStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(loader.lookup("glGetStringi"));
  for (const auto& [function, name] : {std::pair<bool, const char*>{gl.getString != nullptr, "glGetString"},
                                       {gl.getIntegerv != nullptr, "glGetIntegerv"},
                                       {gl.getStringi != nullptr, "glGetStringi"}})
    if (!function)
    {
      why = std::string(loader.name) + " gives no " + name;
      return false;
    }
  return read(gl, features, why);
}

GlFeatures currentGlFeatures()
{
  GlFeatures features;
  std::string why;
  // An empty result has major 0, which is what the snapshot's save() and restore() test for.
  if (!read({glGetString, glGetIntegerv, glGetStringi}, features, why))
    return {};
  return features;
}

} // namespace d3dgl
