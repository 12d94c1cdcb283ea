/*
 * Plays the circle field from a seed, and copies its state out and back by circle index. It all
 * works on the one global table, so a replay overwrites the field that stood there, and
 * startField() must come before keptField() or restoreField(), which follow the table's pointers.
 */
#include "field/replay.h"

#include "field/circle.h"

void startField(std::uint32_t seed) {
  startRandom(seed);
  if (circles[0])
    remakeCircles();
  else
    makeCircles();
}

FieldState keptField() {
  FieldState state;
  for (const Circle *c : circles)
    state[c->index] = {c->x, c->y, c->radius, c->radiusSq, c->dx, c->dy};
  return state;
}

void restoreField(const FieldState &state) {
  for (Circle *c : circles) {
    const CirclePlace &p = state[c->index];
    c->x = p.x;
    c->y = p.y;
    c->radius = p.radius;
    c->radiusSq = p.radiusSq;
    c->dx = p.dx;
    c->dy = p.dy;
  }
}

void replayField(const Replay &replay) {
  startField(replay.seed);
  // With `repaints` 0 this still moves once, for the first display.
  for (int i = 0; i <= replay.repaints; ++i)
    moveCircles();
  for (long tick = 1; tick <= replay.ticks; ++tick) {
    if (replay.beforeTick)
      replay.beforeTick(tick);
    if (replay.drawn)
      drawChordPass();
    moveCircles();
    if (replay.afterTick)
      replay.afterTick(tick);
  }
}
