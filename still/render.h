// The animation's ideal cadence with no window: one first display, then
// ticks, each the chord pass followed by one move of every circle.
#pragma once

#include <cstdint>
#include <functional>

struct Render {
  int width = 1024; // the GL target's size in pixels
  int height = 768;
  long ticks = 0;
  std::uint32_t seed = 1; // where the random source starts
  // Lines this many pixels wide: 1, GL's own, unless a larger canvas draws
  // a smaller one's look.
  float lineWidth = 1.0f;
  // Moves of the circles before the first tick beyond the first display's,
  // as a window's repaints would make.
  int repaintsBeforeFirstTick = 0;
  // Told the number of ticks done after each.
  std::function<void(long)> progress;
};

// Draws into the current GL target with the window's GL state and
// projection. Makes the circles, so it runs once a process, as the program
// itself does.
void renderTicks(const Render &render);
