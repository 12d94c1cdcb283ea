#include "field/replay.h"

#include "field/circle.h"

void startField(std::uint32_t seed) {
  startRandom(seed);
  if (circles[0])
    remakeCircles();
  else
    makeCircles();
}

bool replayField(const Replay &replay) {
  startField(replay.seed);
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
    if (replay.stopped && tick < replay.ticks && replay.stopped())
      return false;
  }
  return true;
}
