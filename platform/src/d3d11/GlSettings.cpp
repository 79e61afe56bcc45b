/*
 * Turns rows of the settings table into GL queries and calls. A caller first finds out which rows
 * the context has, then reads them or hands a set of rows with an array of values to
 * writeSettings(). Some GL calls set several rows at once; these stand next to each other in the
 * table, so the call is made once, with its arguments gathered from that same array. The order of
 * the table therefore matters, and it is checked at compile time, when the forced values are built
 * as well.
 */
#include "d3d11/GlSettings.h"

#include <cstdint>

#include "d3d11/Gl.h"
#include "d3d11/GlSlotZero.h"

namespace d3dgl
{
namespace
{
// Whether a call sets each of its rows on its own, rather than several rows at once.
constexpr bool setsOneRow(GlCall call)
{
  // Many rows share these two calls, but each names its own capability or parameter in `query`, so
  // each needs a call of its own.
  return call == GlCall::enable || call == GlCall::pixelStore;
}

// What the writing and forcing below rely on: a query read once, at most four components, rows
// written together next to each other and all forced or none, forced values among the choices.
constexpr bool wellFormed()
{
  for (std::size_t row = 0; row < glSettingCount; ++row)
  {
    const GlSetting& setting = glSettings[row];
    // A lookup gives one row for a query, so if two rows had the same query at least one of them
    // would fail here.
    if (glSettingRow(setting.query) != row || setting.components < 1 || setting.components > 4)
      return false;
    if (!setsOneRow(setting.call))
    {
      const bool continues = row > 0 && glSettings[row - 1].call == setting.call;
      // A forced write takes the whole group from the forced values, where a row that is not
      // forced holds zero. A mixed group would send that zero to GL as if it were wanted.
      if (continues && glSettings[row - 1].forced != setting.forced)
        return false;
      // A row that starts a group must be the first with its call. With rows ordered A, B, A the
      // group is split, and writeSettings() would make call A twice.
      for (std::size_t earlier = 0; !continues && earlier < row; ++earlier)
        if (glSettings[earlier].call == setting.call)
          return false;
    }
    if (setting.forced && (setting.values == GlValues::choice || setting.values == GlValues::faceChoice))
    {
      bool among = false;
      for (int i = 0; i < setting.choices.count; ++i)
        among = among || setting.choices.values[i] == setting.forcedValue;
      if (!among)
        return false;
    }
  }
  return true;
}
static_assert(wellFormed(), "the rows of glSettings do not hold together");

// The row of a setting that a call reads beside its own; fails to compile when there is none.
template <GLenum query>
constexpr std::size_t rowOf()
{
  constexpr std::size_t row = glSettingRow(query);
  static_assert(row < glSettingCount, "no row for this query");
  return row;
}

// Finds the value by its query rather than by the row being written, so a call for a group gets
// the right arguments whichever of its rows caused it.
template <GLenum query>
int integer(const GlSettingValues& values)
{
  return values[rowOf<query>()].integers[0];
}

template <GLenum query>
GLenum enumerant(const GlSettingValues& values)
{
  return static_cast<GLenum>(integer<query>(values));
}

// Takes back the bits that readSetting() stored in an int: a mask of 32 ones is held as -1 and
// becomes 0xFFFFFFFF again.
template <GLenum query>
GLuint mask(const GlSettingValues& values)
{
  return static_cast<GLuint>(integer<query>(values));
}

void setEnabled(GLenum capability, bool on)
{
  if (on)
    glEnable(capability);
  else
    glDisable(capability);
}

// For a group, `row` is the first row that was asked for, not necessarily the first of the group.
// Cases that take several rows therefore look each one up by query; those that use `integers` or
// `reals` directly have all their components in one row. Nothing here checks that the context has
// the setting, so the caller must.
void write(const GlFeatures& features, std::size_t row, const GlSettingValues& values)
{
  const GlSetting& setting = glSettings[row];
  const int* integers = values[row].integers;
  const float* reals = values[row].reals;
  switch (setting.call)
  {
  case GlCall::enable:
    if (setting.indexZero)
      slotZero::setEnabled(features, setting.query, integers[0] != 0);
    else
      setEnabled(setting.query, integers[0] != 0);
    break;
  case GlCall::depthRange: slotZero::setDepthRange(features, reals[0], reals[1]); break;
  case GlCall::viewport: slotZero::setViewport(features, reals); break;
  case GlCall::clipControl:
    glClipControl(enumerant<GL_CLIP_ORIGIN>(values), enumerant<GL_CLIP_DEPTH_MODE>(values));
    break;
  case GlCall::polygonMode:
    // Front and back differ only in a compatibility profile, where each face can be set alone.
    if (integers[0] == integers[1])
      glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(integers[0]));
    else
    {
      glPolygonMode(GL_FRONT, static_cast<GLenum>(integers[0]));
      glPolygonMode(GL_BACK, static_cast<GLenum>(integers[1]));
    }
    break;
  case GlCall::cullFace: glCullFace(static_cast<GLenum>(integers[0])); break;
  case GlCall::frontFace: glFrontFace(static_cast<GLenum>(integers[0])); break;
  case GlCall::polygonOffset:
    glPolygonOffset(values[rowOf<GL_POLYGON_OFFSET_FACTOR>()].reals[0],
                    values[rowOf<GL_POLYGON_OFFSET_UNITS>()].reals[0]);
    break;
  case GlCall::scissorBox: slotZero::setScissorBox(features, integers); break;
  case GlCall::provokingVertex: glProvokingVertex(static_cast<GLenum>(integers[0])); break;
  case GlCall::blendFunctions:
    slotZero::setBlendFunctions(features, enumerant<GL_BLEND_SRC_RGB>(values), enumerant<GL_BLEND_DST_RGB>(values),
                                enumerant<GL_BLEND_SRC_ALPHA>(values), enumerant<GL_BLEND_DST_ALPHA>(values));
    break;
  case GlCall::blendEquations:
    slotZero::setBlendEquations(features, enumerant<GL_BLEND_EQUATION_RGB>(values),
                                enumerant<GL_BLEND_EQUATION_ALPHA>(values));
    break;
  case GlCall::blendColor: glBlendColor(reals[0], reals[1], reals[2], reals[3]); break;
  case GlCall::colorMask:
    slotZero::setColorMask(features, integers[0] != 0, integers[1] != 0, integers[2] != 0, integers[3] != 0);
    break;
  case GlCall::depthMask: glDepthMask(integers[0] != 0); break;
  case GlCall::depthFunc: glDepthFunc(static_cast<GLenum>(integers[0])); break;
  // Function, reference and mask go in one call, so a change to one of them writes the other two
  // again from `values`. All three must be filled in even when a single row is chosen.
  case GlCall::stencilFunctionFront:
    glStencilFuncSeparate(GL_FRONT, enumerant<GL_STENCIL_FUNC>(values), integer<GL_STENCIL_REF>(values),
                          mask<GL_STENCIL_VALUE_MASK>(values));
    break;
  case GlCall::stencilOperationsFront:
    glStencilOpSeparate(GL_FRONT, enumerant<GL_STENCIL_FAIL>(values), enumerant<GL_STENCIL_PASS_DEPTH_FAIL>(values),
                        enumerant<GL_STENCIL_PASS_DEPTH_PASS>(values));
    break;
  case GlCall::stencilWriteMaskFront: glStencilMaskSeparate(GL_FRONT, static_cast<GLuint>(integers[0])); break;
  case GlCall::stencilFunctionBack:
    glStencilFuncSeparate(GL_BACK, enumerant<GL_STENCIL_BACK_FUNC>(values), integer<GL_STENCIL_BACK_REF>(values),
                          mask<GL_STENCIL_BACK_VALUE_MASK>(values));
    break;
  case GlCall::stencilOperationsBack:
    glStencilOpSeparate(GL_BACK, enumerant<GL_STENCIL_BACK_FAIL>(values),
                        enumerant<GL_STENCIL_BACK_PASS_DEPTH_FAIL>(values),
                        enumerant<GL_STENCIL_BACK_PASS_DEPTH_PASS>(values));
    break;
  case GlCall::stencilWriteMaskBack: glStencilMaskSeparate(GL_BACK, static_cast<GLuint>(integers[0])); break;
  // Here and for the pixel store, the name that is queried is also the name that the setting call
  // takes.
  case GlCall::clampColor: glClampColor(setting.query, static_cast<GLenum>(integers[0])); break;
  case GlCall::pixelStore: glPixelStorei(setting.query, integers[0]); break;
  }
}
} // namespace

bool hasSetting(const GlFeatures& features, const GlSetting& setting)
{
  // Exactly one bit is chosen, so a row meant for both desktop profiles must carry both bits; a
  // compatibility context does not match on inCore.
  const std::uint8_t kind = features.es ? inEs : features.compatibility ? inCompatibility : inCore;
  if (!(setting.contexts & kind))
    return false;
  // Desktop contexts pass through this too, and pass it because read() sets all five of these
  // features for them.
  switch (setting.esNeeds)
  {
  case GlEsNeeds::nothing: return true;
  case GlEsNeeds::sampleMask: return features.sampleMask;
  case GlEsNeeds::clipControl: return features.clipControl;
  case GlEsNeeds::depthClamp: return features.depthClamp;
  case GlEsNeeds::clipDistances: return features.clipDistances;
  case GlEsNeeds::srgbWriteControl: return features.srgbWriteControl;
  }
  return false;
}

GlSettingValue readSetting(const GlFeatures& features, const GlSetting& setting)
{
  // Zeroed first, since restoreGlState() compares values byte by byte: components that a query
  // does not fill must be equal in both snapshots.
  GlSettingValue value{};
  switch (setting.read)
  {
  case GlRead::capability:
    value.integers[0] = setting.indexZero ? slotZero::enabled(features, setting.query) : glIsEnabled(setting.query);
    break;
  case GlRead::integers:
    if (setting.indexZero)
      slotZero::integers(features, setting.query, value.integers);
    else
      glGetIntegerv(setting.query, value.integers);
    break;
  case GlRead::mask:
  {
    // A 32-bit query may clamp a mask whose top bit is set, so it is read in 64 bits and cut to
    // its low 32.
    GLint64 bits = 0;
    glGetInteger64v(setting.query, &bits);
    value.integers[0] = static_cast<int>(static_cast<std::uint32_t>(bits));
    break;
  }
  // The plain queries of a viewport's box and depth range give viewport 0's.
  case GlRead::reals: glGetFloatv(setting.query, value.reals); break;
  }
  return value;
}

void writeSettings(const GlFeatures& features, const GlSettingRows& rows, const GlSettingValues& values)
{
  bool groupWritten = false;
  for (std::size_t row = 0; row < glSettingCount; ++row)
  {
    const GlCall call = glSettings[row].call;
    // Rows with the same call are adjacent, so a different call in the previous row means a new
    // group.
    if (row > 0 && glSettings[row - 1].call != call)
      groupWritten = false;
    // If only the last two of the four blend function rows are chosen, the first two are skipped,
    // the third makes the call with all four values, and the fourth is skipped because the group
    // is written.
    if (!rows[row] || (groupWritten && !setsOneRow(call)))
      continue;
    write(features, row, values);
    groupWritten = true;
  }
}

namespace
{
// GlSettingValues is an array type, which a function cannot return, so a struct carries it.
struct ForcedValues
{
  GlSettingValues values;
};

// Spreads the one forced value over every component of its row, so a row with several faces or
// channels gets the same in each.
constexpr ForcedValues makeForcedValues()
{
  ForcedValues forced{};
  for (std::size_t row = 0; row < glSettingCount; ++row)
    if (glSettings[row].forced)
      for (int& component : forced.values[row].integers)
        component = glSettings[row].forcedValue;
  return forced;
}
constexpr ForcedValues forcedValues = makeForcedValues();
} // namespace

// The reference is to a constant of static lifetime, so callers may keep it.
const GlSettingValues& forcedSettingValues()
{
  return forcedValues.values;
}

} // namespace d3dgl
