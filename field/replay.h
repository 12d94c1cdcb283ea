// The animation from the start of a seed, for the programs that draw a
// picture of a given number of ticks or start one over: the still tool,
// a saver or wallpaper that rests, the web page, the benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "field/circle.h"

// The random source started from `seed` and the circles it makes. The
// table is filled at the first call; later calls make the same hundred
// circles anew in place, so starting over allocates nothing.
void startField(std::uint32_t seed);

// Where each circle of the table stands and how it moves: kept by a program
// that plays several fields by turns on the one table, each put back before
// its next tick.
struct CirclePlace {
  float x, y, radius, radiusSq, dx, dy;
};
using FieldState = std::array<CirclePlace, circleCount>;
FieldState keptField();
// The table's circles given the places of `state`; the table has been made.
void restoreField(const FieldState &state);

struct Replay {
  std::uint32_t seed = 1;
  long ticks = 0;
  // Moves of the circles before the first tick beyond the first display's,
  // as a window's repaints would make.
  int repaints = 0;
  // Each tick's chord pass drawn into the current GL target; without it the
  // circles only move, for what reads the chords alone.
  bool drawn = true;
  // Told each tick's number, from 1, before its chord pass.
  std::function<void(long)> beforeTick = {};
  // Told the number of ticks done after each.
  std::function<void(long)> afterTick = {};
};

// startField(seed), the first display's step, then the ticks: each the
// chord pass followed by one step of every circle.
void replayField(const Replay &replay);
