/*
 * Joins the two embedded shader texts into one source and compiles one entry point of it for one
 * target. The bytecode goes to the caller, who then owns the blob; a failure is logged and
 * returned as false.
 */
#include <string>

#include "OrvaneVisuals.h"
#include "shaders/ShaderText.h"

bool OrvaneVisuals::compile(const char* entryPoint, const char* target, ID3DBlob*& code)
{
  std::string source(shaders::sceneText, shaders::sceneTextSize);
  source.append(shaders::programText, shaders::programTextSize);

  ID3DBlob* messages = nullptr;
  const HRESULT result = D3DCompile(source.data(), source.size(), "Orvane-Visuals", nullptr, nullptr, entryPoint,
                                    target, D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &messages);
  if (FAILED(result))
  {
    kodi::Log(ADDON_LOG_ERROR, "Orvane-Visuals: shader compilation failed (%lx)",
              static_cast<unsigned long>(static_cast<std::uint32_t>(result)));
    // Bounded by the blob's size: not every compiler zero-terminates its messages.
    if (messages)
      kodi::Log(ADDON_LOG_ERROR, "%.*s", static_cast<int>(messages->GetBufferSize()),
                static_cast<const char*>(messages->GetBufferPointer()));
  }
  // A successful compile can leave messages too, such as warnings, so the blob is released on both
  // paths.
  if (messages)
    messages->Release();
  return SUCCEEDED(result);
}
