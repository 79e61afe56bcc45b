// Vertex and pixel shaders (compiled GL shader objects, linked in pairs at draw) and input layouts.
#pragma once

#include <string>
#include <vector>

#include "compiler/ShaderCode.h"
#include "d3d11/DeviceChild.h"
#include "d3d11/Gl.h"

namespace standin
{

// Compiles the GLSL of `code` into a GL shader object; 0 on failure.
GLuint compileGlShader(const ShaderCode& code);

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
  PixelShader(Device& device, GLuint shader, std::vector<ShaderTexture> textures);
  ~PixelShader() override;
  GLuint glShader() const { return shader; }
  const std::vector<ShaderTexture>& textures() const { return textureUnits; }

private:
  bool answers(REFIID iid) const override;
  GLuint shader;
  std::vector<ShaderTexture> textureUnits;
};

class InputLayout final : public DeviceChild<ID3D11InputLayout>
{
public:
  // Matches the elements to the vertex inputs of `code` by semantic; E_INVALIDARG when an input
  // has no element or an element is malformed.
  static HRESULT create(Device& device, const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                        const ShaderCode& code, InputLayout** layout);
  ~InputLayout() override;

  GLuint vertexArray() const { return name; }
  // Input slots the layout reads, each with the attribute locations fed from it.
  struct SlotUse
  {
    UINT slot;
    std::vector<GLuint> locations;
  };
  const std::vector<SlotUse>& slots() const { return slotUses; }

private:
  explicit InputLayout(Device& device);
  bool answers(REFIID iid) const override;

  GLuint name = 0;
  std::vector<SlotUse> slotUses;
};

} // namespace standin
