// A field as a value: a hundred circles of its own, made from a seed by a
// random source of its own, for the programs that draw a picture of a given
// number of ticks, start one over, or hold several at once (a picture for
// each output, each on its own thread if need be). The window has the one
// table of field/circle.h instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "field/circle.h"

class Field;

struct Replay {
  std::uint32_t seed = 1;
  long ticks = 0;
  // Moves of the circles before the first tick beyond the first display's,
  // as a window's repaints would make.
  int repaints = 0;
  // Each tick's chord pass drawn into the current GL target; without it the
  // circles only move, for what reads the chords alone.
  bool drawn = true;
  // Told each tick's number, from 1, and the field as it stands, before its
  // chord pass.
  std::function<void(long, const Field &)> beforeTick = {};
  // Told the number of ticks done after each.
  std::function<void(long)> afterTick = {};
};

class Field {
public:
  // The circles `seed` makes, where the window's source (seed 1) makes its
  // own.
  explicit Field(std::uint32_t seed = 1);
  ~Field();
  // Moved, never copied: each circle's table is its own field's.
  Field(Field &&) noexcept;
  Field &operator=(Field &&) noexcept;

  // The circles `seed` makes, made anew in place: starting over allocates
  // nothing.
  void restart(std::uint32_t seed);
  std::uint32_t seed() const { return seed_; }

  // Slot i holds the circle whose index is i, and each circle's table is
  // this one.
  const CircleTable &table() const;
  const Circle &operator[](int i) const { return *table()[i]; }

  // Every circle one step, in slot order.
  void move();
  // The chord pass into the current GL target.
  void drawChordPass() const;
  // The lines the chord pass draws, appended to `lines` in its order.
  void chordsOfPass(std::vector<ChordLine> &lines) const;
  // Each crossing pair once with both its lines, appended to `pairs`.
  void crossingPairs(std::vector<PairLines> &pairs) const;

  // restart(seed), the first display's step, then the ticks: each the chord
  // pass followed by one step of every circle.
  void replay(const Replay &replay);

private:
  struct Circles;
  std::unique_ptr<Circles> circles_;
  std::uint32_t seed_ = 1;
};
