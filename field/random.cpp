/*
 * Steps a 32-bit linear congruential state, wrapping on overflow, and hands out bits 16 to 30.
 */
#include "field/circle.h"

int nextRandom(std::uint32_t &state) {
  state = state * 1103515245u + 12345u;
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

namespace {
std::uint32_t randomState = 1;
}

int nextRandom() { return nextRandom(randomState); }

void startRandom(std::uint32_t state) { randomState = state; }

// 0 gives -1, 16384 gives 0.
float randomUnit() { return static_cast<float>(nextRandom() / 16384.0 - 1.0); }
