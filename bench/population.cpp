#include "bench/population.h"

#include <array>
#include <tuple>
#include <utility>

void placeCircles(long steps) {
  static std::array<std::pair<float, float>, circleCount> start = [] {
    makeCircles();
    std::array<std::pair<float, float>, circleCount> s;
    for (int i = 0; i < circleCount; ++i)
      s[i] = {circles[i]->x, circles[i]->y};
    return s;
  }();
  for (int i = 0; i < circleCount; ++i)
    std::tie(circles[i]->x, circles[i]->y) = start[i];
  for (long s = 0; s < steps; ++s)
    moveCircles();
}
