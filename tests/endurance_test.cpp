// The circles stay within their wrap bounds for ever.
#include <gtest/gtest.h>

#include <cmath>

#include "field/circle.h"

namespace {

TEST(Endurance, TensOfMillionsOfStepsStayInBounds) {
  makeCircles();
  constexpr long steps = 20'000'000;
  long outside = 0, notANumber = 0, wraps = 0;
  float lastX[circleCount];
  for (int i = 0; i < circleCount; ++i)
    lastX[i] = circles[i]->x;
  for (long step = 0; step < steps; ++step) {
    moveCircles(circles);
    for (const Circle *c : circles) {
      wraps += std::fabs(c->x - lastX[c->index]) > 1.0f;
      lastX[c->index] = c->x;
      // Past the wrap bound by at most one step, on either axis.
      const float xLimit = fieldHalfWidth + c->radius + std::fabs(c->dx);
      const float yLimit = fieldHalfHeight + c->radius + std::fabs(c->dy);
      notANumber += std::isnan(c->x) || std::isnan(c->y);
      outside += !(std::fabs(c->x) <= xLimit) || !(std::fabs(c->y) <= yLimit);
    }
  }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(notANumber, 0);
  // At up to a quarter unit a step, the fast circles crossed the field
  // thousands of times.
  EXPECT_GT(wraps, 10000);
}

} // namespace
