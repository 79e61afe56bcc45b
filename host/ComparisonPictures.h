// The pictures by which two builds of the add-on are compared (the Linux library on the Direct3D
// layer, the DLL on a Windows Direct3D 11): every preset and one cross-fade, drawn through the host
// from one audio signal at a pinned clock. Both builds then draw at the same moments from the same
// levels, and what differs between their pictures is the drawing's own.
#pragma once

#include <string>
#include <vector>

#include "RenderTarget.h"

namespace host
{

constexpr int comparisonWidth = 320;
constexpr int comparisonHeight = 180;

struct NamedPicture
{
  std::string name; // "preset-0" ... "preset-6", "crossfade-6-2": a file name without extension
  Image image;      // comparisonWidth x comparisonHeight, opaque
};

// Where the pictures are drawn: a render target of the host's own, or a framebuffer of a host that
// hands the add-on no device and has it draw through its OpenGL context, as Kodi on Linux does.
class PictureCanvas
{
public:
  virtual ~PictureCanvas() = default;
  // The device context handed to the add-on; null to have it draw through the OpenGL context
  // current on the calling thread.
  virtual ID3D11DeviceContext* deviceContext() = 0;
  // Before each frame: the target bound as the host has it when it asks for a frame, cleared to
  // opaque black.
  virtual void beginFrame() = 0;
  // After each frame, where the host presents it.
  virtual void endFrame() = 0;
  // comparisonWidth x comparisonHeight, rows top to bottom.
  virtual Image read() = 0;
};

// Loads the add-on from its package folder, starts it on `canvas`, or on a render target of its
// own, and draws the pictures. Throws std::runtime_error naming the step that failed.
std::vector<NamedPicture> drawComparisonPictures(const std::string& addonDir, PictureCanvas& canvas);
std::vector<NamedPicture> drawComparisonPictures(const std::string& addonDir);

struct PictureDifference
{
  int largest = 0; // the largest difference of red, green or blue at one pixel, in 1/255
  int pixels = 0;  // pixels that differ at all in red, green or blue
};

// Two pictures of the same size; alpha is not compared, since a screen never shows it.
PictureDifference comparePictures(const Image& a, const Image& b);

} // namespace host
