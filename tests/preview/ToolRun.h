// Runs the built orvane-preview as a user would and reads back what it wrote.
#pragma once

#include <string>
#include <vector>

#include "RenderTarget.h"
#include "shaders/Scene.h"

namespace preview_test
{

struct ToolResult
{
  int exitCode = -1;
  std::string output; // stdout and stderr together
};

// `environment` is put in front of the command, e.g. "PATH=/nowhere".
ToolResult runTool(const std::vector<std::string>& arguments, const std::string& environment = "");
// Any shell command line.
ToolResult runCommand(const std::string& command);
std::string shellQuoted(const std::string& text);

// Reads a PNG as RGBA8; an empty image when it cannot.
host::Image readPng(const std::string& path);

// A fresh, empty folder for one test, private to this process.
std::string freshFolder(const std::string& name);

std::vector<std::string> readLines(const std::string& path);

// The "scene" array of one line of a scene dump; all zeros (and a test failure) when it does not
// hold one block.
Scene sceneOf(const std::string& jsonLine);

} // namespace preview_test
