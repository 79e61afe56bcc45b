// Everything the current GL context answers to glGet, glIsEnabled and their indexed forms, found
// by asking it about every enumerant, and every capability it lets switch: a view of its whole
// state, and a way to stir it, that owe nothing to any list of states kept elsewhere, such as the
// layer's own table.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

namespace answered
{

enum class Ask
{
  integers,
  reals,
  capability,
  indexedIntegers,
  indexedReals,
  indexedCapability,
};

struct Query
{
  Ask ask;
  GLenum name;
  GLuint index;
  int count; // values the answer has
};

// Answers with more values than this (lists of formats) are the implementation's and left out.
constexpr int mostValues = 16;
// The indices asked of an indexed query, beyond which no binding point or draw buffer matters here.
constexpr GLuint mostIndices = 96;

inline void clearErrors()
{
  while (glGetError() != GL_NO_ERROR)
  {
  }
}

// Calls the query into `integers` or `reals`, which must be large enough for its answer.
inline void call(const Query& query, std::int64_t* integers, float* reals)
{
  switch (query.ask)
  {
  case Ask::integers: glGetInteger64v(query.name, integers); break;
  case Ask::reals: glGetFloatv(query.name, reals); break;
  case Ask::capability: integers[0] = glIsEnabled(query.name); break;
  case Ask::indexedIntegers: glGetInteger64i_v(query.name, query.index, integers); break;
  case Ask::indexedReals: glGetFloati_v(query.name, query.index, reals); break;
  case Ask::indexedCapability: integers[0] = glIsEnabledi(query.name, query.index); break;
  }
}

// The query's `count` values, each as its 64 bits (a real one's float bits, the rest zero); those
// the context does not write keep `fill`.
template <int capacity>
void askOne(const Query& query, std::int32_t fill, std::int64_t* values)
{
  std::int64_t integers[capacity];
  float reals[capacity];
  for (int i = 0; i < capacity; ++i)
  {
    integers[i] = fill;
    std::memcpy(&reals[i], &fill, sizeof(float));
  }
  call(query, integers, reals);
  const bool real = query.ask == Ask::reals || query.ask == Ask::indexedReals;
  for (int i = 0; i < query.count; ++i)
  {
    values[i] = 0;
    if (real)
      std::memcpy(&values[i], &reals[i], sizeof(float));
    else
      values[i] = integers[i];
  }
}

// Room for the longest answer of a context: its lists of formats.
constexpr int roomForAnyAnswer = 4096;

// How many values `query` answers with, or 0 when it is not answered (an error).
inline int answeredCount(Query query)
{
  static std::int64_t integers[roomForAnyAnswer];
  static float reals[roomForAnyAnswer];
  clearErrors();
  call(query, integers, reals);
  if (glGetError() != GL_NO_ERROR)
    return 0;
  // The values are told from two fillings that the context writes over.
  const bool real = query.ask == Ask::reals || query.ask == Ask::indexedReals;
  const auto asKept = [real](std::int32_t fill)
  {
    std::int64_t kept = fill;
    if (real)
    {
      kept = 0;
      std::memcpy(&kept, &fill, sizeof(float));
    }
    return kept;
  };
  const std::int32_t fills[] = {0x5a5a5a5a, -0x3c3c3c3c};
  query.count = roomForAnyAnswer;
  static std::int64_t first[roomForAnyAnswer], second[roomForAnyAnswer];
  askOne<roomForAnyAnswer>(query, fills[0], first);
  askOne<roomForAnyAnswer>(query, fills[1], second);
  int count = 0;
  for (int i = 0; i < roomForAnyAnswer; ++i)
    if (first[i] != asKept(fills[0]) || second[i] != asKept(fills[1]))
      count = i + 1;
  return count;
}

inline std::vector<std::int64_t> ask(const std::vector<Query>& queries)
{
  std::vector<std::int64_t> values;
  for (const Query& query : queries)
  {
    std::int64_t answer[mostValues];
    askOne<mostValues>(query, 0, answer);
    values.insert(values.end(), answer, answer + query.count);
  }
  // Some answers depend on the state (a read format needs a complete read framebuffer): those
  // that cannot be given now leave an error, which is not the caller's.
  clearErrors();
  return values;
}

// Enumerants that Mesa 22's llvmpipe cannot be asked about through the plain queries: the device
// and driver identities of EXT_memory_object call a function the driver does not have.
inline bool unaskable(GLenum name)
{
  return name >= 0x9596 && name <= 0x959A;
}

// Every query of the current context, over all enumerants, that it answers alike when asked twice
// (a clock's answer is not), with at most mostValues values.
inline std::vector<Query> findQueries()
{
  std::vector<Query> found;
  const auto keep = [&found](Query query)
  {
    query.count = answeredCount(query);
    if (query.count > 0 && query.count <= mostValues)
      found.push_back(query);
    return query.count > 0;
  };
  for (GLenum name = 0; name <= 0xffff; ++name)
  {
    if (unaskable(name))
      continue;
    if (keep({Ask::integers, name, 0, 0}))
      keep({Ask::reals, name, 0, 0});
    keep({Ask::capability, name, 0, 0});
    for (GLuint index = 0; index < mostIndices && keep({Ask::indexedIntegers, name, index, 0}); ++index)
      keep({Ask::indexedReals, name, index, 0});
    for (GLuint index = 0; index < mostIndices && keep({Ask::indexedCapability, name, index, 0}); ++index)
    {
    }
  }
  clearErrors();
  // A clock's answer moves; as a real it moves in steps of a few milliseconds. An enumerant one of
  // whose answers moved between two asks is left out in every form.
  const std::vector<std::int64_t> first = ask(found);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::vector<std::int64_t> second = ask(found);
  std::set<GLenum> moving;
  std::size_t at = 0;
  for (const Query& query : found)
  {
    if (std::memcmp(&first[at], &second[at], sizeof(std::int64_t) * static_cast<std::size_t>(query.count)) != 0)
      moving.insert(query.name);
    at += static_cast<std::size_t>(query.count);
  }
  std::vector<Query> steady;
  for (const Query& query : found)
    if (moving.count(query.name) == 0)
      steady.push_back(query);
  return steady;
}

// The capabilities among `queries` that glEnable and glDisable take, each left as it was; but those
// of GL's debug output, which errors that the asking above leaves behind would then fill.
inline std::vector<GLenum> toggleableCapabilities(const std::vector<Query>& queries)
{
  std::vector<GLenum> capabilities;
  for (const Query& query : queries)
  {
    if (query.ask != Ask::capability || query.name == GL_DEBUG_OUTPUT || query.name == GL_DEBUG_OUTPUT_SYNCHRONOUS)
      continue;
    const GLboolean was = glIsEnabled(query.name);
    clearErrors();
    glEnable(query.name);
    glDisable(query.name);
    if (glGetError() == GL_NO_ERROR)
      capabilities.push_back(query.name);
    if (was)
      glEnable(query.name);
    clearErrors();
  }
  return capabilities;
}

inline std::vector<bool> enabled(const std::vector<GLenum>& capabilities)
{
  std::vector<bool> on;
  for (GLenum capability : capabilities)
    on.push_back(glIsEnabled(capability));
  return on;
}

// Switches the capabilities; those a compatibility profile keeps per texture unit, those of unit 0.
inline void enable(const std::vector<GLenum>& capabilities, const std::vector<bool>& on)
{
  glActiveTexture(GL_TEXTURE0);
  for (std::size_t i = 0; i < capabilities.size(); ++i)
    if (on[i])
      glEnable(capabilities[i]);
    else
      glDisable(capabilities[i]);
}

// The queries whose answers differ, space-separated ("0x0B71 0x0C23[1]", indices in brackets);
// empty when none do.
inline std::string differences(const std::vector<Query>& queries, const std::vector<std::int64_t>& got,
                               const std::vector<std::int64_t>& want)
{
  std::string text;
  std::size_t at = 0;
  for (const Query& query : queries)
  {
    const auto count = static_cast<std::size_t>(query.count);
    if (std::memcmp(&got[at], &want[at], sizeof(std::int64_t) * count) != 0)
    {
      const bool indexed =
        query.ask == Ask::indexedIntegers || query.ask == Ask::indexedReals || query.ask == Ask::indexedCapability;
      char name[32];
      if (indexed)
        std::snprintf(name, sizeof(name), "0x%04X[%u]", query.name, query.index);
      else
        std::snprintf(name, sizeof(name), "0x%04X", query.name);
      if (text.find(name) == std::string::npos)
        text += (text.empty() ? "" : " ") + std::string(name);
    }
    at += count;
  }
  return text;
}

} // namespace answered
