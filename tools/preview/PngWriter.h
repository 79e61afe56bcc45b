// Writes an RGBA8 image as a PNG file.
#pragma once

#include <string>

#include "RenderTarget.h"

namespace preview
{

// Throws Failure(exitFailure) naming the file when it cannot be written.
void writePng(const std::string& path, const host::Image& image);

} // namespace preview
