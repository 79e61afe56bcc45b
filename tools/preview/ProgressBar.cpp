/*
 * Redraws one terminal line in place, and only when the whole percentage changes, so frequent
 * calls cost little output.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <unistd.h>

namespace preview
{
namespace
{
constexpr int barWidth = 30;
}

// A total of at least 1 keeps the divisions in draw valid.
ProgressBar::ProgressBar(std::string label, int total)
  : label(std::move(label)), total(std::max(total, 1)), enabled(isatty(STDERR_FILENO) == 1)
{
  draw();
}

ProgressBar::~ProgressBar()
{
  if (enabled && drawnPercent >= 0)
    std::fputc('\n', stderr);
}

void ProgressBar::advance(int steps)
{
  done = std::min(done + steps, total);
  draw();
}

void ProgressBar::draw()
{
  if (!enabled)
    return;
  const int percent = done * 100 / total;
  if (percent == drawnPercent)
    return;
  drawnPercent = percent;
  // With 60 of 240 done this gives 7 of 30 cells at 25%. The literal below holds exactly barWidth
  // marks, so a wider bar needs a longer literal.
  const int filled = done * barWidth / total;
  std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label.c_str(), filled, "##############################",
               barWidth - filled, "", percent);
  std::fflush(stderr);
}

} // namespace preview
