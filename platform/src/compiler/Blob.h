// A byte buffer handed out as ID3DBlob: compiled code and compiler messages.
#pragma once

#include <string>
#include <vector>

#include <d3dcommon.h>

#include "ComObject.h"

namespace d3dgl
{

class Blob final : public ComObject<ID3D10Blob>
{
public:
  explicit Blob(std::vector<char> bytes);

  LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return bytes.data(); }
  SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return bytes.size(); }

private:
  bool answers(REFIID iid) const override { return iid == IID_ID3D10Blob; }

  std::vector<char> bytes;
};

// A blob holding `text` and a terminating zero, as compiler messages come.
ID3DBlob* makeTextBlob(const std::string& text);

} // namespace d3dgl
