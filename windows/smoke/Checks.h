// Prints each check as it is made and remembers whether any failed.
#pragma once

#include <string>

namespace smoke
{

class Checks
{
public:
  // Prints "ok" or "FAILED" with `what`; returns `passed` so callers can stop early.
  bool expect(bool passed, const std::string& what);
  void note(const std::string& text);
  int failures() const { return failed; }

private:
  int failed = 0;
};

} // namespace smoke
