/*
 * Starts the field afresh, then advances it one move per step.
 */
#include "bench/population.h"

#include "field/replay.h"

void placeCircles(long steps) {
  startField(1);
  for (long s = 0; s < steps; ++s)
    moveCircles();
}
