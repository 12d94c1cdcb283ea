// The program's hundred circles, taken to a chosen point of the animation.
#pragma once

#include "field/circle.h"

// Makes the circles on first use, then puts them where `steps` moves from
// the start take them.
void placeCircles(long steps);
