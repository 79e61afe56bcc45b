/*
 * Checks the output folder before any picture is written and builds file names from preset names.
 * A problem with the folder thus shows up as one clear Failure up front.
 */
#include "OutputFolder.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "Failure.h"

namespace preview
{

void prepareOutputFolder(const std::string& folder)
{
  std::error_code error;
  // The overload with an error code does not throw for file system errors, and a folder that
  // already exists is not an error.
  std::filesystem::create_directories(folder, error);
  if (error)
    throw Failure(exitFailure, "cannot create the output folder '" + folder + "': " + error.message());
  if (!std::filesystem::is_directory(folder, error))
    throw Failure(exitFailure, "cannot use the output folder '" + folder + "': it is not a folder");
  if (access(folder.c_str(), W_OK) != 0)
    throw Failure(exitFailure, "cannot write to the output folder '" + folder + "'");
}

std::string presetFileName(int index, const std::string& name)
{
  std::string slug;
  for (unsigned char c : name)
  {
    // Each run of other characters becomes one hyphen, and none is added at the start. Index 4
    // with " Neon / Grid!" gives "preset-4-neon-grid.png"; a name without letters or digits gives
    // "preset-4.png".
    if (std::isalnum(c))
      slug += static_cast<char>(std::tolower(c));
    else if (!slug.empty() && slug.back() != '-')
      slug += '-';
  }
  while (!slug.empty() && slug.back() == '-')
    slug.pop_back();
  return "preset-" + std::to_string(index) + (slug.empty() ? "" : "-" + slug) + ".png";
}

} // namespace preview
