// The shading source, embedded at build time from scenes.hlsl and programs.hlsl.
#pragma once

#include <cstddef>

namespace shaders
{
// Constant block, resources, palette and scene functions.
extern const char sceneText[];
extern const std::size_t sceneTextSize;
// Vertex and pixel records and the two entry points; compiles only behind sceneText.
extern const char programText[];
extern const std::size_t programTextSize;
} // namespace shaders
