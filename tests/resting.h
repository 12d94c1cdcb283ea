// What the saver's rest tests look at: the processor time a process has
// used, whether the saver has come to rest, and how many pixels two pictures
// differ in.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/child.h"
#include "tests/picture.h"

// Clock ticks of processor time the process has used, user and system; 0
// once it is gone.
inline long cpuTicks(pid_t pid) {
  const std::optional<ProcessStat> p = processStat(pid);
  return p ? p->cpuTicks : 0;
}

// Waits until the saver `pid` rests: what `look` shows is the same on two
// looks a second apart, not blank, and the saver used no processor time in
// between. Returns whether it came to rest within `timeout`; `last` is the
// last picture looked at, the resting one if it did.
inline bool waitForRest(pid_t pid, const std::function<Picture()> &look,
                        std::chrono::milliseconds timeout, Picture &last) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Picture before = look();
  do {
    const long used = cpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    last = look();
    if (last.pixels == before.pixels && cpuTicks(pid) == used &&
        last.fraction(white) < 1.0)
      return true;
    before = last;
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// Pixels that differ; pictures of other sizes differ everywhere.
inline long differing(const Picture &a, const Picture &b) {
  if (a.width != b.width || a.height != b.height)
    return long(std::max(a.pixels.size(), b.pixels.size()));
  long count = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    count += a.pixels[i] != b.pixels[i];
  return count;
}

// The part of `p` at x, y of this size.
inline Picture cropped(const Picture &p, int x, int y, int width, int height) {
  Picture part{width, height, {}};
  part.pixels.reserve(std::size_t(width) * height);
  for (int row = y; row < y + height; ++row)
    for (int col = x; col < x + width; ++col)
      part.pixels.push_back(p.pixels[std::size_t(row) * p.width + col]);
  return part;
}
