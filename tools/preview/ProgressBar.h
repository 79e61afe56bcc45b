// A one-line progress bar on stderr, drawn only when stderr is a terminal.
#pragma once

#include <string>

namespace preview
{

class ProgressBar
{
public:
  ProgressBar(std::string label, int total);
  ~ProgressBar(); // ends the line if anything was drawn
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void advance(int steps = 1);

private:
  void draw();

  std::string label;
  int total;
  int done = 0;
  int drawnPercent = -1;
  bool enabled;
};

} // namespace preview
