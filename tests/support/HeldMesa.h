// OpenGL ES contexts as Kodi's GLES renderer may hand them over (Raspberry Pi 4 and 5 give 3.1, Mesa
// on a PC 3.2), made by holding Mesa to a version and taking extensions away. Mesa reads both once
// per process, so each such context is made in a child process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace heldmesa
{

struct EsContext
{
  const char* what;
  const char* version;             // MESA_GLES_VERSION_OVERRIDE
  const char* extensionsTakenAway; // MESA_EXTENSION_OVERRIDE; empty for none
};
inline constexpr EsContext esContexts[] = {
  {"OpenGL ES 3.0", "3.0", ""},
  {"OpenGL ES 3.1", "3.1", ""},
  {"OpenGL ES 3.2", "3.2", ""},
  // Without any extension the layer would use or must put out of the way: clip control, clip and
  // cull distances, depth clamp, sRGB write control, mirrored clamping, anisotropic filtering,
  // per-draw-buffer blending.
  {"OpenGL ES 3.0 without extensions", "3.0",
   "-GL_ARB_clip_control -GL_ARB_cull_distance -GL_ARB_depth_clamp -GL_EXT_sRGB_write_control "
   "-GL_ARB_texture_mirror_clamp_to_edge -GL_EXT_texture_filter_anisotropic -GL_ARB_draw_buffers_blend"},
  // What OpenGL ES 3.1 and 3.2 add taken away, with the version string still saying 3.2.
  {"OpenGL ES 3.0 reporting 3.2", "3.2",
   "-GL_ARB_texture_multisample -GL_ARB_texture_buffer_object -GL_ARB_texture_cube_map_array "
   "-GL_ARB_compute_shader -GL_ARB_draw_buffers_blend -GL_ARB_clip_control"},
};

// The ones some tests need by name.
inline constexpr const EsContext& es30 = esContexts[0];
inline constexpr const EsContext& es30WithoutExtensions = esContexts[3];

// Sets the environment from which processes started from now on make `context`; null for Mesa's
// own default.
inline void holdMesaTo(const EsContext* context)
{
  if (context)
    setenv("MESA_GLES_VERSION_OVERRIDE", context->version, 1);
  else
    unsetenv("MESA_GLES_VERSION_OVERRIDE");
  if (context && *context->extensionsTakenAway)
    setenv("MESA_EXTENSION_OVERRIDE", context->extensionsTakenAway, 1);
  else
    unsetenv("MESA_EXTENSION_OVERRIDE");
}

// Runs `body` in a child process made from `context`'s environment (null: Mesa's defaults). The
// child passes when `body` returns an empty text, and otherwise fails with the text it returned.
template <class Body>
void inChildProcess(const EsContext* context, Body body)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  holdMesaTo(context);
  EXPECT_EXIT(
    {
      const std::string why = body();
      std::fprintf(stderr, "%s\n", why.empty() ? "child passed" : why.c_str());
      std::exit(why.empty() ? 0 : 1);
    },
    ::testing::ExitedWithCode(0), "child passed")
    << (context ? context->what : "Mesa's defaults");
  holdMesaTo(nullptr);
}

} // namespace heldmesa
