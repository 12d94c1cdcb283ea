/*
 * Restarts the field, then moves it once per step; zero steps leave it as restarted.
 */
#include "bench/population.h"

void placeCircles(Field &field, long steps) {
  field.restart(1);
  for (long s = 0; s < steps; ++s)
    field.move();
}
