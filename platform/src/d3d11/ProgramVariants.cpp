#include "d3d11/ProgramVariants.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "d3d11/Buffer.h"
#include "d3d11/Device.h"
#include "d3d11/Shaders.h"

namespace d3dgl
{

namespace
{
// The kept variants hold at most the code of this many of the largest: enough for the presets and
// cross-fades of the last few changes. A variant pushed out is built again (from the GLSL its shader
// keeps, and the driver's shader cache) when its outcomes come back.
constexpr std::size_t keptVariants = 8;
} // namespace

std::size_t ProgramVariants::KeyHash::operator()(const std::vector<std::uint32_t>& key) const
{
  std::size_t hash = key.size();
  for (std::uint32_t outcome : key)
    hash = hash * 31 + outcome;
  return hash;
}

ProgramVariants::ProgramVariants(Device& owner, std::shared_ptr<FoldableShader> foldable)
  : device(owner), code(std::move(foldable)), scratch(code->branches().scratchSize()),
    outcomes(code->branches().conditions().size())
{
}

ProgramVariants::~ProgramVariants()
{
  device.makeCurrent();
  for (auto& entry : variants)
    discard(entry.second);
}

bool ProgramVariants::outcomesOf(const ConstantBytes* buffers, std::size_t count)
{
  return code->branches().evaluate(buffers, count, scratch.data(), outcomes.data());
}

ProgramVariants::Choice ProgramVariants::select(const ConstantBufferSlots& constants, GLuint vertexShader)
{
  if (!device.branchFolding())
    return {};
  ConstantBytes bytes[D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT];
  for (std::size_t slot = 0; slot < constants.size(); ++slot)
    if (const auto* buffer = static_cast<const Buffer*>(constants[slot].get()))
      bytes[slot] = buffer->constantBytes();
  if (!outcomesOf(bytes, constants.size()))
    return {};

  VariantBuilder* builder = device.variantBuilder();
  // Builds that finished since the last draw may take the kept places of older variants.
  if (builder && builder->finished() != finishedSeen)
  {
    finishedSeen = builder->finished();
    trim(0);
  }
  Variant& variant = variantFor(vertexShader, builder);
  if (variant.building)
  {
    bool loaded = false;
    const bool ready = takeBuilt(variant, builder, loaded);
    const bool goOn = lastDrawn && lastDrawn->program.shader;
    if (!ready)
    {
      // The builder puts it first, and this draw goes on with what this shader drew last.
      builder->submit(variant.building, true);
      countVariantMiss();
      if (goOn)
        return drawWith(lastDrawn->program, bytes, constants.size(), true);
      return {nullptr, true, true};
    }
    // Loading a program costs the host's thread about as much as drawing a light frame: a draw
    // that has a variant to go on with leaves the first draw with the new one to the next.
    if (loaded && goOn)
      return drawWith(lastDrawn->program, bytes, constants.size(), false);
  }
  if (!variant.program.shader)
    return {};
  lastDrawn = &variant;
  return drawWith(variant.program, bytes, constants.size(), false);
}

// The variant for the current outcomes, marked as used now; one made when there is none yet, put
// first in the builder's queue, or built here on a device without a builder.
ProgramVariants::Variant& ProgramVariants::variantFor(GLuint vertexShader, VariantBuilder* builder)
{
  auto found = variants.find(outcomes);
  if (found == variants.end())
  {
    trim(largestCodeBytes);
    Variant made;
    if (builder)
    {
      made.building = buildFor(vertexShader);
      builder->submit(made.building, true);
    }
    else
      made.program = build();
    found = variants.emplace(outcomes, std::move(made)).first;
  }
  Variant& variant = found->second;
  markUsed(variant, ++uses);
  return variant;
}

// The choice of `program`, with its hoisted values worked out from the constants; the shader as
// compiled when they read constants that are not bound.
ProgramVariants::Choice ProgramVariants::drawWith(const PixelProgram& program, const ConstantBytes* buffers,
                                                  std::size_t count, bool stateWanted)
{
  Choice choice{&program, false, stateWanted};
  if (program.hoisted.empty())
    return choice;
  const std::uint32_t elements = program.hoisted.vectors();
  hoistedValues.resize(4 * elements);
  if (!program.hoisted.evaluate(buffers, count, hoistedScratch, hoistedValues.data()))
    return {nullptr, false, stateWanted};
  choice.hoisted = hoistedValues.data();
  choice.hoistedElements = elements;
  return choice;
}

void ProgramVariants::prepare(const std::vector<std::vector<unsigned char>>& constants, GLuint vertexShader)
{
  VariantBuilder* builder = device.variantBuilder();
  if (!builder || !device.branchFolding() || !variantsBuiltAhead())
    return;
  // The first asked for counts as the most recently used, so that the kept ones are the most wanted.
  uses += constants.size();
  for (std::size_t i = 0; i < constants.size(); ++i)
  {
    const ConstantBytes slot0 = {constants[i].data(), constants[i].size()};
    if (!outcomesOf(&slot0, 1) || variants.count(outcomes))
      continue;
    Variant made;
    markUsed(made, uses - i);
    made.building = buildFor(vertexShader);
    builder->submit(made.building, false);
    variants.emplace(outcomes, std::move(made));
  }
}

bool ProgramVariants::ready(const std::vector<std::vector<unsigned char>>& constants, GLuint vertexShader)
{
  VariantBuilder* builder = device.variantBuilder();
  if (!builder || !device.branchFolding())
    return true;
  bool allReady = true;
  bool loadedAny = false;
  for (const std::vector<unsigned char>& block : constants)
  {
    const ConstantBytes slot0 = {block.data(), block.size()};
    if (!outcomesOf(&slot0, 1))
      continue; // such draws use the shader as compiled
    Variant& variant = variantFor(vertexShader, builder);
    if (!variant.building)
      continue;
    if (!variant.building->ready())
    {
      builder->submit(variant.building, true);
      allReady = false;
      continue;
    }
    // Loading a program costs the calling thread about as much as a light frame: one load a call,
    // and not yet ready after one, so that no frame pays for two loads, or for a load and the
    // draws that wanted it.
    if (loadedAny)
    {
      allReady = false;
      continue;
    }
    bool loaded = false;
    takeBuilt(variant, builder, loaded);
    loadedAny = loaded;
  }
  return allReady && !loadedAny;
}

std::shared_ptr<VariantBuilder::Build> ProgramVariants::buildFor(GLuint vertexShader) const
{
  auto build = std::make_shared<VariantBuilder::Build>();
  build->code = code;
  build->outcomes = outcomes;
  build->vertexShader = vertexShader;
  return build;
}

// Takes over a variant the builder has finished, loading its program when the builder saved one
// (`loaded`), or, when the builder has lost its context, builds it here. False while the builder is
// still at it.
bool ProgramVariants::takeBuilt(Variant& variant, VariantBuilder* builder, bool& loaded)
{
  if (!builder)
  {
    discard(variant);
    variant.program = build();
    return true;
  }
  if (!variant.building->ready())
    return false;
  const VariantBuilder::Build& built = *variant.building;
  variant.program.shader = built.shader;
  variant.program.textures = built.textures;
  variant.program.codeBytes = built.codeBytes;
  variant.program.hoisted = built.hoisted;
  // Loaded from the builder's binary, the program for this context costs a fraction of a link;
  // when the driver refuses it, the draw links one from the shader as before.
  if (!built.binary.empty())
    if (const GLuint program = loadGlProgram(built.binaryFormat, built.binary))
    {
      device.adoptProgram(built.vertexShader, built.shader, program);
      loaded = true;
    }
  if (!built.failure.empty())
  {
    report(built.failure.c_str());
    release(variant.program);
  }
  variant.building.reset();
  return true;
}

void ProgramVariants::markUsed(Variant& variant, std::uint64_t use)
{
  variant.lastUse = use;
  variant.worthAtUse = threshold;
}

// The code of a variant holding GL objects; 0 for one that holds none.
std::size_t ProgramVariants::heldCodeBytes(const Variant& variant) const
{
  if (variant.program.shader)
    return variant.program.codeBytes;
  if (variant.building && variant.building->ready() && variant.building->shader)
    return variant.building->codeBytes;
  return 0;
}

// Lets go of variants until those holding GL objects hold at most the code of `keptVariants` of the
// largest, less `room`. A variant is worth the threshold at its last use plus how many of it fit in
// one of the largest; the least worth goes, and its worth becomes the threshold. So a small variant
// outlives several large ones drawn after it, but not for ever (greedy-dual-size caching, with every
// miss counted as costing the same).
void ProgramVariants::trim(std::size_t room)
{
  for (;;)
  {
    std::size_t held = 0;
    for (const auto& entry : variants)
    {
      const std::size_t bytes = heldCodeBytes(entry.second);
      held += bytes;
      largestCodeBytes = std::max(largestCodeBytes, bytes);
    }
    if (held + room <= keptVariants * largestCodeBytes)
      return;
    auto leastWorth = variants.end();
    std::size_t least = 0;
    for (auto entry = variants.begin(); entry != variants.end(); ++entry)
    {
      const std::size_t bytes = heldCodeBytes(entry->second);
      if (bytes == 0)
        continue;
      const std::size_t worth = entry->second.worthAtUse + largestCodeBytes / bytes;
      if (leastWorth == variants.end() || worth < least ||
          (worth == least && entry->second.lastUse < leastWorth->second.lastUse))
      {
        leastWorth = entry;
        least = worth;
      }
    }
    threshold = least;
    if (&leastWorth->second == lastDrawn)
      lastDrawn = nullptr;
    discard(leastWorth->second);
    variants.erase(leastWorth);
  }
}

// Gives up a variant's GL objects, or hands a build still under way to the builder to clean up.
void ProgramVariants::discard(Variant& variant)
{
  release(variant.program);
  if (!variant.building)
    return;
  VariantBuilder::Build& built = *variant.building;
  VariantBuilder* builder = device.variantBuilder();
  if (!builder || builder->abandon(built))
  {
    if (built.program)
      glDeleteProgram(built.program);
    if (built.shader)
      glDeleteShader(built.shader);
  }
  variant.building.reset();
}

PixelProgram ProgramVariants::build()
{
  countVariantBuilt();
  PixelProgram variant;
  const std::shared_ptr<const VariantCode> made = code->variant(outcomes);
  const GlslResult& glsl = made->glsl;
  if (!glsl.succeeded)
  {
    report(glsl.messages.substr(0, glsl.messages.find('\n')).c_str());
    return variant;
  }
  variant.shader = compileGlShader(glsl.code);
  variant.textures = glsl.code.textures;
  variant.codeBytes = glsl.code.glsl.size();
  variant.hoisted = made->hoisted;
  if (!variant.shader)
    report("its GLSL does not compile");
  return variant;
}

void ProgramVariants::reject(const PixelProgram& variant, const char* reason)
{
  for (auto& entry : variants)
    if (&entry.second.program == &variant)
    {
      release(entry.second.program);
      report(reason);
    }
}

void ProgramVariants::release(PixelProgram& variant)
{
  if (!variant.shader)
    return;
  device.forgetShader(variant.shader);
  glDeleteShader(variant.shader);
  variant.shader = 0;
}

void ProgramVariants::report(const char* reason) const
{
  std::string key;
  for (std::uint32_t outcome : outcomes)
    key += (key.empty() ? "" : " ") + std::to_string(outcome);
  std::fprintf(stderr,
               "d3dgl: pixel shader variant for branch outcomes %s not built (%s); the shader as compiled "
               "draws instead\n",
               key.c_str(), reason);
}

} // namespace d3dgl
