// The animation's ideal cadence with no window: one first display, then
// ticks, each the chord pass followed by one move of every circle.
#pragma once

#include <functional>

// Draws into the current GL target of width x height pixels, with the
// window's GL state and projection. `extraDisplays` moves the circles that
// many more times before the first tick, as repaints of a window would.
// `progress` is told the number of ticks done. Lines are `lineWidth` pixels
// wide (1, GL's own, unless a larger canvas draws a smaller one's look).
// Makes the circles, so it runs once a process, as the program itself does.
void renderTicks(int width, int height, long ticks, int extraDisplays = 0,
                 const std::function<void(long)> &progress = {},
                 float lineWidth = 1.0f);
