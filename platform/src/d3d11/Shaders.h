// Vertex and pixel shaders (compiled GL shader objects, linked in pairs at draw) and input layouts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "compiler/ShaderCode.h"
#include "d3d11/DeviceChild.h"
#include "d3d11/Formats.h"
#include "d3d11/Gl.h"
#include "d3d11/ProgramVariants.h"

namespace d3dgl
{

// Compiles the GLSL of `code` into a GL shader object; 0 on failure.
GLuint compileGlShader(const ShaderCode& code);
// Links a vertex and a pixel shader into a program pointed at its slots, and leaves it in use; 0
// when they do not link.
GLuint linkGlProgram(GLuint vertexShader, GLuint pixelShader);
// The bytes and format of a linked program as the driver saves it; empty when it saves none.
std::vector<unsigned char> glProgramBinaryOf(GLuint program, GLenum& format);
// A program loaded from such bytes, pointed at its slots and left in use; 0 when the driver
// refuses them.
GLuint loadGlProgram(GLenum format, const std::vector<unsigned char>& binary);

class VertexShader final : public DeviceChild<ID3D11VertexShader>
{
public:
  VertexShader(Device& device, GLuint shader);
  ~VertexShader() override;
  GLuint glShader() const { return shader; }

private:
  bool answers(REFIID iid) const override;
  GLuint shader;
};

class PixelShader final : public DeviceChild<ID3D11PixelShader>
{
public:
  PixelShader(Device& device, GLuint shader, const ShaderCode& code);
  ~PixelShader() override;

  struct Linked
  {
    GLuint program = 0; // 0 when the draw draws nothing: the stages do not link, or no variant is ready
    const std::vector<ShaderTexture>* textures = nullptr;
    bool stateWanted = false;       // the device's variant builder warms a new variant in this draw's state
    const float* hoisted = nullptr; // the program's hoisted values, four floats per element
    std::size_t hoistedElements = 0;
  };
  // The program that draws with `vertexShader`: a variant tailored to the bound constants
  // when there is one, the shader as compiled otherwise.
  Linked linkedWith(GLuint vertexShader, const ConstantBufferSlots& constants);
  // See ProgramVariants::prepare.
  void prepareVariants(const std::vector<std::vector<unsigned char>>& constants, GLuint vertexShader);
  // See ProgramVariants::ready.
  bool variantsReady(const std::vector<std::vector<unsigned char>>& constants, GLuint vertexShader);

private:
  bool answers(REFIID iid) const override;
  PixelProgram compiled;
  std::unique_ptr<ProgramVariants> variants; // null without uniform branches
};

class InputLayout final : public DeviceChild<ID3D11InputLayout>
{
public:
  // Matches the elements to the vertex inputs of `code` by semantic; E_INVALIDARG when an input
  // has no element, or an element is malformed or per-instance.
  static HRESULT create(Device& device, const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const ShaderCode& code,
                        InputLayout** layout);
  ~InputLayout() override;

  GLuint vertexArray() const { return name; }
  // One vertex input fed from an input slot; the draw points it at the slot's buffer.
  struct Attribute
  {
    GLuint location;
    UINT slot;
    const VertexFormat* format;
    UINT offset; // in the slot's vertices
  };
  const std::vector<Attribute>& attributes() const { return inputs; }

private:
  explicit InputLayout(Device& device);
  bool answers(REFIID iid) const override;

  GLuint name = 0;
  std::vector<Attribute> inputs;
};

} // namespace d3dgl
