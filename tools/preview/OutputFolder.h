// The folder the pictures go to.
#pragma once

#include <string>

namespace preview
{

// Creates the folder when missing; throws Failure(exitFailure) when it cannot be created or
// written to.
void prepareOutputFolder(const std::string& folder);

// A file name made from a preset: "preset-2-liquid-emblem.png".
std::string presetFileName(int index, const std::string& name);

} // namespace preview
