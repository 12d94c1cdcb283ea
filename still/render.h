// The animation's ideal cadence with no window: one first display, then
// ticks, each the chord pass followed by one move of every circle.
#pragma once

#include <optional>

#include "field/field.h"

struct Render {
  int width = 1024; // the GL target's size in pixels
  int height = 768;
  // Lines this many pixels wide: 1, GL's own, unless a larger canvas draws
  // a smaller one's look.
  float lineWidth = 1.0f;
  // The seed, the ticks, the repaints before the first, and who is told
  // of each tick; whether they are drawn is renderTicks' or replayTicks'.
  Replay replay;

  // Only this part of the picture, into a target of its size (x and y from
  // the bottom-left, in pixels); every tile plays the same ticks.
  struct Tile {
    int x = 0, y = 0, width = 0, height = 0;
  };
  std::optional<Tile> tile;
  int maxViewport = 0; // GL's largest viewport, for tiles
};

// Draws into the current GL target with the window's GL state and
// projection, a field of the seed's first circles each time (every tile plays
// the same ticks).
void renderTicks(const Render &render);

// The same ticks with no GL: the circles' moves, with beforeTick and
// afterTick told as renderTicks tells them, for what reads the chords alone.
void replayTicks(const Render &render);
