// The add-on's image decoder on arbitrary file contents: open, first frame, conversion to 32-bit
// RGBA, size check and the pixel copy. Any file must give a clean result, a decoded image must
// be as large as it says, and every imaging object must be gone afterwards.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <objbase.h>

#include "d3dgl/testing.h"
#include "render/ImageFile.h"

namespace
{
// One file per process, removed when the process ends.
struct ScratchFile
{
  ~ScratchFile() { std::remove(path.c_str()); }
  const std::string path = "/tmp/orvane-png-fuzz-" + std::to_string(getpid()) + ".png";
};

const std::string& imagePath()
{
  static const ScratchFile file;
  return file.path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  (void)comStarted;

  std::FILE* file = std::fopen(imagePath().c_str(), "wb");
  if (!file)
    std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  const int live = d3dgl::liveObjects();
  const render::DecodedImage image = render::decodeImageFile(imagePath());
  if (image.failedStep == render::DecodeStep::createFactory)
    std::abort();
  if (image.decoded() && image.rgba.size() != std::size_t{image.width} * image.height * 4)
    std::abort();
  if (d3dgl::liveObjects() != live)
    std::abort();
  return 0;
}
