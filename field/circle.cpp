#include "field/circle.h"

#include <cmath>
#include <new>
#include <type_traits>

namespace {
constexpr float radiusScale = 60.0f;
constexpr float stepScale = 0.25f;
} // namespace

CircleTable circles{};

Circle::Circle(float x, float y, float radius, float dx, float dy, int index,
               CircleTable &table)
    : x(x), y(y), radius(radius), radiusSq(radius * radius), dx(dx), dy(dy),
      index(index), table(table) {}

namespace {
// Circle i made from the next five draws, in `place`, or on its own.
Circle *makeCircle(int i, void *place) {
  // The draws land in reverse: the first is the vertical step, the last x.
  const float u1 = randomUnit();
  const float u2 = randomUnit();
  const float u3 = randomUnit();
  const float u4 = randomUnit();
  const float u5 = randomUnit();
  const float x = u5 * fieldHalfWidth, y = u4 * fieldHalfHeight;
  const float radius = (u3 + 1.0f) * radiusScale;
  const float dx = u2 * stepScale, dy = u1 * stepScale;
  return place ? new (place) Circle(x, y, radius, dx, dy, i, circles)
               : new Circle(x, y, radius, dx, dy, i, circles);
}
} // namespace

void makeCircles() {
  for (int i = 0; i < circleCount; ++i)
    circles[i] = makeCircle(i, nullptr);
}

void remakeCircles() {
  // A circle is trivially destroyed, so a new one may take its storage.
  static_assert(std::is_trivially_destructible_v<Circle>);
  for (int i = 0; i < circleCount; ++i)
    makeCircle(i, circles[i]);
}

void Circle::move() {
  x = x + dx;
  y = y + dy;
  // Only the edge the circle moves toward is tested, so a circle placed
  // just outside the opposite edge is not sent straight back.
  if (dx > 0) {
    if (x > radius + fieldHalfWidth)
      x = -fieldHalfWidth - radius;
  } else if (x < -fieldHalfWidth - radius) {
    x = fieldHalfWidth + radius;
  }
  if (dy < 0) {
    if (y < -fieldHalfHeight - radius)
      y = fieldHalfHeight + radius;
  } else if (y > fieldHalfHeight + radius) {
    y = -fieldHalfHeight - radius;
  }
}

void moveCircles() {
  for (Circle *circle : circles)
    circle->move();
}

float Circle::distance(float x1, float y1, float x2, float y2) {
  const float ex = x2 - x1;
  const float ey = y2 - y1;
  return std::sqrt(ex * ex + ey * ey);
}
