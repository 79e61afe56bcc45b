/*
 * Prints each result and flushes it at once, so the lines so far survive a crash in the code under
 * test.
 */
#include "Checks.h"

#include <cstdio>

namespace smoke
{

bool Checks::expect(bool passed, const std::string& what)
{
  std::printf("%s %s\n", passed ? "ok    " : "FAILED", what.c_str());
  std::fflush(stdout);
  if (!passed)
    ++failed;
  return passed;
}

void Checks::note(const std::string& text)
{
  std::printf("       %s\n", text.c_str());
  std::fflush(stdout);
}

} // namespace smoke
