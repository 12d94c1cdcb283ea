#include "field/circle.h"

#include <cmath>

CircleTable circles{};

Circle::Circle(float x, float y, float radius, float dx, float dy, int index,
               CircleTable &table)
    : x(x), y(y), radius(radius), radiusSq(radius * radius), dx(dx), dy(dy),
      index(index), table(table) {}

void makeCircles() {
  // Each circle on its own, never freed: they live as long as the window.
  for (int i = 0; i < circleCount; ++i)
    circles[i] = new Circle(makeCircle(
        i, [] { return randomUnit(); }, circles));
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

void moveCircles(const CircleTable &table) {
  for (Circle *circle : table)
    circle->move();
}

float Circle::distance(float x1, float y1, float x2, float y2) {
  const float ex = x2 - x1;
  const float ey = y2 - y1;
  return std::sqrt(ex * ex + ey * ey);
}
