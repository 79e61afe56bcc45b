// orvane-comparison-pictures <package folder> <output folder>
//
// Draws the add-on's comparison pictures (every preset and one cross-fade at a pinned clock, see
// host/ComparisonPictures.h) and writes each as <output folder>/<name>.png: the Linux side of the
// comparison with the DLL, which draws the same pictures under Windows (orvane-smoke).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "ComparisonPictures.h"
#include "PngWriter.h"

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: orvane-comparison-pictures <package folder> <output folder>\n");
    return 2;
  }
  const std::string addonDir = argv[1];
  const std::filesystem::path output = argv[2];
  try
  {
    std::filesystem::create_directories(output);
    for (const host::NamedPicture& picture : host::drawComparisonPictures(addonDir))
      preview::writePng((output / (picture.name + ".png")).string(), picture.image);
  }
  catch (const std::exception& error)
  {
    std::fprintf(stderr, "orvane-comparison-pictures: %s\n", error.what());
    return 1;
  }
  return 0;
}
