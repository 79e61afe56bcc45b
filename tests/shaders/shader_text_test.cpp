// The shading source the add-on compiles is, byte for byte, the text of the .hlsl files.
#include "shaders/ShaderText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace
{

std::string fileBytes(const std::string& name)
{
  std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/src/shaders/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read src/shaders/" << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ShaderText, EmbeddedTextsAreTheFilesBytes)
{
  EXPECT_EQ(std::string(shaders::sceneText, shaders::sceneTextSize), fileBytes("scenes.hlsl"));
  EXPECT_EQ(std::string(shaders::programText, shaders::programTextSize), fileBytes("programs.hlsl"));
}

} // namespace
