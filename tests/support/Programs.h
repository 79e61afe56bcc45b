// A vertex and a pixel program compiled from one HLSL source (entry points "vs" and "ps", shader
// model 4.0) with the input layout of their vertices, made on a device and bound on a context.
#pragma once

#include <string>
#include <vector>

#include <d3d11.h>
#include <d3dcompiler.h>
#include <gtest/gtest.h>

#include "orvane/ComRef.h"

namespace support
{
using orvane::ComRef;

// The code of one entry point; empty, and a test failure with the compiler's message, when the
// source does not compile.
inline ComRef<ID3DBlob> compile(const std::string& source, const char* entry, const char* target)
{
  ComRef<ID3DBlob> code;
  ComRef<ID3DBlob> messages;
  const HRESULT result =
    D3DCompile(source.data(), source.size(), "test", nullptr, nullptr, entry, target, 0, 0, code.put(), messages.put());
  EXPECT_EQ(result, S_OK) << (messages ? std::string(static_cast<const char*>(messages->GetBufferPointer()),
                                                     messages->GetBufferSize())
                                       : std::string());
  return code;
}

struct Program
{
  ComRef<ID3D11VertexShader> vertexShader;
  ComRef<ID3D11PixelShader> pixelShader;
  ComRef<ID3D11InputLayout> inputLayout;

  bool complete() const { return vertexShader && pixelShader && inputLayout; }

  void bind(ID3D11DeviceContext* context) const
  {
    context->VSSetShader(vertexShader.get(), nullptr, 0);
    context->PSSetShader(pixelShader.get(), nullptr, 0);
    context->IASetInputLayout(inputLayout.get());
  }
};

// Incomplete, with a test failure, when anything cannot be made.
inline Program makeProgram(ID3D11Device* device, const std::string& source,
                           const std::vector<D3D11_INPUT_ELEMENT_DESC>& vertexElements)
{
  Program program;
  const ComRef<ID3DBlob> vsCode = compile(source, "vs", "vs_4_0");
  const ComRef<ID3DBlob> psCode = compile(source, "ps", "ps_4_0");
  if (!vsCode || !psCode)
    return program;
  EXPECT_EQ(device->CreateVertexShader(vsCode->GetBufferPointer(), vsCode->GetBufferSize(), nullptr,
                                       program.vertexShader.put()),
            S_OK);
  EXPECT_EQ(
    device->CreatePixelShader(psCode->GetBufferPointer(), psCode->GetBufferSize(), nullptr, program.pixelShader.put()),
    S_OK);
  EXPECT_EQ(device->CreateInputLayout(vertexElements.data(), static_cast<UINT>(vertexElements.size()),
                                      vsCode->GetBufferPointer(), vsCode->GetBufferSize(), program.inputLayout.put()),
            S_OK);
  return program;
}

} // namespace support
