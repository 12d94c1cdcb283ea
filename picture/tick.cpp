/*
 * Draws before moving, so the circles' starting places get chords too.
 */
#include "picture/tick.h"

#include "field/field.h"

void playTick(Field &field) {
  field.drawChordPass();
  field.move();
}
