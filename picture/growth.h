// How a picture grows and rests, the same in every program that shows it
// but the window: a tick due the first tick delay after the start and the
// tick delay after each one before, growth ended after its ticks (nothing
// falls due then, and nothing need wake the program), and a canvas made or
// resized shown the picture of its own size at the ticks done, caught up a
// slice at a time between the ticks, so that the program still hears its
// events and its stop signals.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "field/field.h"

using Clock = std::chrono::steady_clock;

class Growth {
public:
  // `ticks` to grow, or 0 to grow for as long as it runs; the first falls
  // due the first tick delay after `start`.
  Growth(long ticks, Clock::time_point start);

  long done() const { return done_; }
  // Grown all its ticks: none falls due again.
  bool ended() const { return ticks_ > 0 && done_ >= ticks_; }
  // Whether a tick is due at `now`; never once ended, nor while `paused`
  // (on battery).
  bool due(Clock::time_point now, bool paused = false) const;
  // Counts a tick played at `now`; the next falls due the tick delay later.
  void ticked(Clock::time_point now);
  // How long to wait for the next tick, in whole milliseconds: 0 when one
  // is due, -1 (no timer at all) once ended or while `paused`.
  int waitMs(Clock::time_point now, bool paused = false) const;
  // Where a slice of catching up started at `now` ends: a slice later, and
  // no later than the next tick while one is to come.
  Clock::time_point sliceEnd(Clock::time_point now, bool paused = false) const;

private:
  long ticks_;
  long done_ = 0;
  Clock::time_point next_;
};

// A canvas made or resized after its picture has grown: a field of its own
// from the picture's first display, drawn on to the ticks done.
class CatchUp {
public:
  explicit CatchUp(std::uint32_t seed);

  // Draws the next ticks, each with `draw` (one chord pass of `field` onto
  // the canvas) and then a step of the circles, until `done` are drawn or
  // `until` has come; at least one a call, so that it ends however busy the
  // machine. True once caught up: its circles then stand where the
  // picture's do.
  bool drawUntil(long done, Clock::time_point until,
                 const std::function<void(const Field &field)> &draw);
  long drawn() const { return drawn_; }

private:
  Field field_;
  long drawn_ = 0;
};
