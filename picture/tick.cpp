/*
 * Plays one animation step, drawing first so the starting positions are shown too.
 */
#include "picture/tick.h"

#include "field/circle.h"

void playTick() {
  drawChordPass();
  moveCircles();
}
