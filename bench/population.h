// The program's hundred circles, taken to a chosen point of the animation.
#pragma once

#include "field/field.h"

// The circles of seed 1 where `steps` moves from the start take them.
void placeCircles(Field &field, long steps);
