// A variable of the process's environment set (or, with no value, unset) while this lives, and put
// back as it was after: for the Direct3D 11 layer's settings, which each device reads as it is made.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace support
{

class ScopedEnvironment
{
public:
  ScopedEnvironment(std::string variable, const char* value) : name(std::move(variable))
  {
    if (const char* before = std::getenv(name.c_str()))
      previous = before;
    set(value);
  }
  ~ScopedEnvironment() { set(previous ? previous->c_str() : nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
  void set(const char* value)
  {
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }

  std::string name;
  std::optional<std::string> previous;
};

} // namespace support
