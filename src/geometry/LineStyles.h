// How the line layer of preset 0 looks: colour and opacity of each line.
#pragma once

namespace geometry
{

struct LineStyle
{
  float colour[3];
  float alpha;
};

// Bass, mids and treble lines (the soft light profile), then the zero-reference line (the core one).
constexpr LineStyle levelLineStyles[3] = {
  {{0.94f, 0.69f, 0.78f}, 0.72f},
  {{0.63f, 0.87f, 0.80f}, 0.72f},
  {{0.76f, 0.74f, 0.96f}, 0.72f},
};
constexpr LineStyle zeroLineStyle = {{0.53f, 0.81f, 0.94f}, 0.4f};

} // namespace geometry
