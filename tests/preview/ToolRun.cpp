/*
 * Runs the preview tool through the shell and turns what it leaves behind into values that tests
 * can compare: exit code, combined output, PNG pixels, text lines and scene numbers. runTool
 * quotes its arguments and hands the command line to runCommand. Folders made by freshFolder carry
 * a prefix with the process id, and a global test environment uses the same prefix to delete them
 * at the end.
 */
#include "ToolRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace preview_test
{
namespace
{
std::string processFolderPrefix()
{
  // The process id keeps runs from different build folders apart.
  return "orvane-preview-" + std::to_string(getpid()) + "-";
}

// Removes this process's test folders once all tests have run.
struct RemoveFolders : testing::Environment
{
  void TearDown() override
  {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(testing::TempDir(), error))
      if (entry.path().filename().string().rfind(processFolderPrefix(), 0) == 0)
        std::filesystem::remove_all(entry.path(), error);
  }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object.
testing::Environment* const removeFolders = testing::AddGlobalTestEnvironment(new RemoveFolders);
} // namespace

// Nothing is special inside single quotes except the quote itself, so each one closes the string,
// adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text)
{
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The environment text is not quoted, so the shell reads it as assignments such as NAME=value;
// callers must quote any special characters in it.
ToolResult runTool(const std::vector<std::string>& arguments, const std::string& environment)
{
  std::string command = environment + " " + shellQuoted(ORVANE_PREVIEW_TOOL);
  for (const std::string& argument : arguments)
    command += " " + shellQuoted(argument);
  return runCommand(command);
}

ToolResult runCommand(const std::string& command)
{
  ToolResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return result;
  char buffer[4096];
  size_t read;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, read);
  const int status = pclose(pipe);
  // A shell that did not exit normally, for example one ended by a signal, has no exit code and is
  // reported as -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

host::Image readPng(const std::string& path)
{
  host::Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    return image;
  png.format = PNG_FORMAT_RGBA;
  // The size depends on the format, so it can be computed only after the format is set.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr))
    return image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba = std::move(pixels);
  return image;
}

std::string freshFolder(const std::string& name)
{
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / (processFolderPrefix() + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

std::vector<std::string> readLines(const std::string& path)
{
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

Scene sceneOf(const std::string& jsonLine)
{
  std::vector<float> numbers;
  const size_t open = jsonLine.find("\"scene\": [");
  const char* cursor = open == std::string::npos ? "" : jsonLine.c_str() + open + 10;
  while (*cursor && *cursor != ']')
  {
    char* end = nullptr;
    const float value = std::strtof(cursor, &end);
    // No number could be read, so stop; otherwise the loop would never advance.
    if (end == cursor)
      break;
    numbers.push_back(value);
    cursor = end;
    while (*cursor == ',' || *cursor == ' ')
      ++cursor;
  }
  Scene scene{};
  // The numbers are copied over the struct as raw memory, so their order must match its layout. A
  // wrong count fails the test and returns a zeroed scene.
  if (numbers.size() * sizeof(float) == sizeof(Scene))
    std::memcpy(&scene, numbers.data(), sizeof(Scene));
  else
    ADD_FAILURE() << numbers.size() << " numbers in the scene array of: " << jsonLine;
  return scene;
}

} // namespace preview_test
