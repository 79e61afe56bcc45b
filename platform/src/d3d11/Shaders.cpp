/*
 * Builds GL shaders and programs and wraps them, with input layouts, as Direct3D 11 device
 * children. Vertex and pixel shaders are compiled apart and paired at the draw:
 * PixelShader::linkedWith asks its variants for one that suits the bound constants, then asks the
 * device for the program of the pair. Programs, whether linked from shaders or loaded from saved
 * bytes, pass one link check that also assigns their slots. Destructors make the device's context
 * current before they delete GL names.
 */
#include "d3d11/Shaders.h"

#include <algorithm>
#include <strings.h>

#include "TestHooks.h"
#include "d3d11/Formats.h"
#include "d3d11/HostStateScope.h"
#include "d3d11/ProgramSlots.h"

namespace d3dgl
{

GLuint compileGlShader(const ShaderCode& code)
{
  const GLuint shader = glCreateShader(code.stage == ShaderStage::vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* text = code.glsl.c_str();
  // A null length array tells GL that the text ends at its NUL, which c_str supplies.
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled)
    return shader;
  glDeleteShader(shader);
  return 0;
}

namespace
{
// `program` once linked or loaded, pointed at its slots; 0, deleted, when it did not link.
GLuint slottedIfLinked(GLuint program)
{
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked)
  {
    glDeleteProgram(program);
    return 0;
  }
  assignProgramSlots(program);
  return program;
}
} // namespace

GLuint linkGlProgram(GLuint vertexShader, GLuint pixelShader)
{
  // Counted before the outcome is known, so a failed link counts too; loadGlProgram counts
  // nothing.
  countProgramLinked();
  GLuint program = glCreateProgram();
  glAttachShader(program, vertexShader);
  glAttachShader(program, pixelShader);
  glLinkProgram(program);
  return slottedIfLinked(program);
}

std::vector<unsigned char> glProgramBinaryOf(GLuint program, GLenum& format)
{
  // With no binary format on offer, length stays 0, the driver is not asked for bytes and `format`
  // keeps the caller's value.
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  GLint length = 0;
  if (formats > 0)
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  std::vector<unsigned char> binary(static_cast<std::size_t>(std::max(length, 0)));
  GLsizei written = 0;
  if (length > 0)
    glGetProgramBinary(program, length, &written, &format, binary.data());
  // Cut to what the driver really wrote; if it wrote nothing, `written` is still 0 and the result
  // is empty.
  binary.resize(static_cast<std::size_t>(written));
  return binary;
}

GLuint loadGlProgram(GLenum format, const std::vector<unsigned char>& binary)
{
  GLuint program = glCreateProgram();
  // Refused bytes leave the link status false, so the same check serves here as after
  // glLinkProgram.
  glProgramBinary(program, format, binary.data(), static_cast<GLsizei>(binary.size()));
  return slottedIfLinked(program);
}

VertexShader::VertexShader(Device& owner, GLuint glShader) : DeviceChild("ID3D11VertexShader", owner), shader(glShader)
{
}

VertexShader::~VertexShader()
{
  device.makeCurrent();
  // The device hears of it before the deletion, because GL may give the same number to a later
  // shader.
  device.forgetShader(shader);
  glDeleteShader(shader);
}

bool VertexShader::answers(REFIID iid) const
{
  return iid == IID_ID3D11VertexShader || iid == IID_ID3D11DeviceChild;
}

PixelShader::PixelShader(Device& owner, GLuint glShader, const ShaderCode& code)
  : DeviceChild("ID3D11PixelShader", owner), compiled{glShader, code.textures}
{
  // When nothing can be folded `variants` stays null, and the methods below then use the compiled
  // shader alone.
  if (auto foldable = FoldableShader::of(code))
    variants = std::make_unique<ProgramVariants>(device, std::move(foldable));
}

PixelShader::~PixelShader()
{
  // Ended by hand, since a member would otherwise outlive this body and go only after the compiled
  // shader was deleted.
  variants.reset();
  device.makeCurrent();
  device.forgetShader(compiled.shader);
  glDeleteShader(compiled.shader);
}

PixelShader::Linked PixelShader::linkedWith(GLuint vertexShader, const ConstantBufferSlots& constants)
{
  if (variants)
  {
    // Three outcomes: skip gives program 0 so that nothing is drawn, a variant is tried next, and
    // neither falls through to the compiled shader. The texture list returned belongs to whichever
    // shader was chosen and must not outlive it.
    const ProgramVariants::Choice choice = variants->select(constants, vertexShader);
    if (choice.skip)
      return {0, &compiled.textures, choice.stateWanted};
    if (choice.variant)
    {
      if (const GLuint program = device.programFor(vertexShader, choice.variant->shader))
        return {program, &choice.variant->textures, choice.stateWanted, choice.hoisted, choice.hoistedElements};
      // A rejected variant does not lose the draw: control goes on to the compiled shader, with no
      // hoisted values.
      variants->reject(*choice.variant, "it does not link with the vertex shader");
    }
  }
  return {device.programFor(vertexShader, compiled.shader), &compiled.textures};
}

void PixelShader::prepareVariants(const std::vector<std::vector<unsigned char>>& constants, GLuint vertexShader)
{
  if (variants)
    variants->prepare(constants, vertexShader);
}

bool PixelShader::variantsReady(const std::vector<std::vector<unsigned char>>& constants, GLuint vertexShader)
{
  if (!variants)
    return true;
  device.makeCurrent();
  // Taking a finished variant over loads its program, which binds it to set its slots.
  const HostStateScope hostState(device);
  return variants->ready(constants, vertexShader);
}

bool PixelShader::answers(REFIID iid) const
{
  return iid == IID_ID3D11PixelShader || iid == IID_ID3D11DeviceChild;
}

InputLayout::InputLayout(Device& owner) : DeviceChild("ID3D11InputLayout", owner) {}

InputLayout::~InputLayout()
{
  device.makeCurrent();
  glDeleteVertexArrays(1, &name);
}

bool InputLayout::answers(REFIID iid) const
{
  return iid == IID_ID3D11InputLayout || iid == IID_ID3D11DeviceChild;
}

// Resolves offsets, matches shader inputs to elements, then builds the object. `layout` is written
// only on success.
HRESULT InputLayout::create(Device& device, const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                            const ShaderCode& code, InputLayout** layout)
{
  if (count > 0 && !elements)
    return E_INVALIDARG;

  // Byte offset of each element, with D3D11_APPEND_ALIGNED_ELEMENT resolved per slot.
  std::vector<UINT> offsets(count, 0);
  // Where the next appended element of each slot starts. A 12-byte and then an 8-byte element,
  // both appended to slot 0, get offsets 0 and 12 and leave the end at 20. An explicit offset
  // moves the end as well.
  UINT slotEnd[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  for (UINT i = 0; i < count; ++i)
  {
    const D3D11_INPUT_ELEMENT_DESC& element = elements[i];
    const VertexFormat* format = vertexFormat(element.Format, device.glFeatures());
    if (!element.SemanticName || !format || element.InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT)
      return E_INVALIDARG;
    // Per-vertex data only: nothing here draws instances.
    if (element.InputSlotClass != D3D11_INPUT_PER_VERTEX_DATA || element.InstanceDataStepRate != 0)
      return E_INVALIDARG;
    offsets[i] = element.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? slotEnd[element.InputSlot]
                                                                           : element.AlignedByteOffset;
    slotEnd[element.InputSlot] = offsets[i] + format->bytes;
  }

  // Every input of the vertex shader needs an element; elements it does not read are allowed.
  std::vector<std::pair<const ShaderInput*, UINT>> matches;
  // Semantic names match without regard to case, and the first of duplicate elements wins. With a
  // count of 0, a shader that has inputs is refused and one without any gets an empty layout.
  for (const ShaderInput& input : code.inputs)
  {
    const auto found = std::find_if(elements, elements + count,
                                    [&](const D3D11_INPUT_ELEMENT_DESC& element)
                                    {
                                      return element.SemanticIndex == input.semanticIndex &&
                                             strcasecmp(element.SemanticName, input.semanticName.c_str()) == 0;
                                    });
    if (found == elements + count)
      return E_INVALIDARG;
    matches.emplace_back(&input, static_cast<UINT>(found - elements));
  }

  // The vertex array gets its attributes at each draw, where the bound buffers are known.
  auto* made = new InputLayout(device);
  device.makeCurrent();
  // Generated after the last check, so the early returns have no GL name to release.
  glGenVertexArrays(1, &made->name);
  for (const auto& [input, index] : matches)
  {
    const D3D11_INPUT_ELEMENT_DESC& element = elements[index];
    made->inputs.push_back(
      {input->location, element.InputSlot, vertexFormat(element.Format, device.glFeatures()), offsets[index]});
  }
  *layout = made;
  return S_OK;
}

} // namespace d3dgl
