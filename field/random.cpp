/*
 * Steps a 32-bit state that wraps on overflow and returns its bits 16 to 30.
 */
#include "field/circle.h"

int nextRandom(std::uint32_t &state) {
  state = state * 1103515245u + 12345u;
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

float randomUnit(std::uint32_t &state) {
  // State 1 draws 16838, giving about 0.0277.
  return static_cast<float>(nextRandom(state) / 16384.0 - 1.0);
}

namespace {
std::uint32_t randomState = 1;
}

int nextRandom() { return nextRandom(randomState); }

float randomUnit() { return randomUnit(randomState); }
