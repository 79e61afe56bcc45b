/*
 * Wraps bytes or text in a reference-counted blob, whose first reference belongs to the caller.
 */
#include "compiler/Blob.h"

namespace d3dgl
{

Blob::Blob(std::vector<char> bytes) : ComObject("ID3D10Blob"), bytes(std::move(bytes)) {}

ID3DBlob* makeTextBlob(const std::string& text)
{
  std::vector<char> bytes(text.begin(), text.end());
  // Counted in GetBufferSize too: "abc" makes 4 bytes.
  bytes.push_back('\0');
  return new Blob(std::move(bytes));
}

} // namespace d3dgl

extern "C" const IID IID_ID3D10Blob = {0x8ba5fb08, 0x5195, 0x40e2, {0xac, 0x58, 0x0d, 0x98, 0x9c, 0x3a, 0x01, 0x02}};
