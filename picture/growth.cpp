#include "picture/growth.h"

#include <GL/gl.h>

#include <algorithm>

#include "picture/tick.h"

namespace {
using std::chrono::milliseconds;
constexpr milliseconds sliceLength{20}; // of catching up, between ticks
} // namespace

Growth::Growth(long ticks, Clock::time_point start)
    : ticks_(ticks), next_(start + milliseconds(firstTickDelayMs)) {}

bool Growth::due(Clock::time_point now, bool paused) const {
  return !ended() && !paused && now >= next_;
}

void Growth::ticked(Clock::time_point now) {
  ++done_;
  next_ = now + milliseconds(tickDelayMs);
}

int Growth::waitMs(Clock::time_point now, bool paused) const {
  if (ended() || paused)
    return -1;
  const auto wait = std::chrono::ceil<milliseconds>(next_ - now);
  return int(std::max<long>(0, long(wait.count())));
}

Clock::time_point Growth::sliceEnd(Clock::time_point now, bool paused) const {
  const Clock::time_point end = now + sliceLength;
  return ended() || paused ? end : std::min(end, next_);
}

CatchUp::CatchUp(std::uint32_t seed) {
  // The circles of the first display.
  field_.replay({.seed = seed, .drawn = false});
}

bool CatchUp::drawUntil(long done, Clock::time_point until,
                        const std::function<void(const Field &)> &draw) {
  while (drawn_ < done) {
    draw(field_);
    field_.move();
    // Each tick waited for: llvmpipe keeps every scene it has made, each
    // holding what it last drew (its bins, and a reference to that
    // canvas's storage) until it takes that one up again, and it takes up
    // the first finished one first. Scenes flushed faster than they were
    // rasterised made new ones that kept their memory for good: 100 sizes
    // at 1920x1080 took the resident set from 105 to 377 MB.
    glFinish();
    ++drawn_;
    if (Clock::now() >= until)
      break;
  }
  return drawn_ >= done;
}
