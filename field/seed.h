// The seeds a field is made from, as every program takes them: 1 to
// lastSeed (31 bits, which the registry, the page's address and a PNG's
// text all hold), and one drawn from the system's random bits.
#pragma once

#include <cstdint>
#include <optional>

constexpr std::uint32_t firstSeed = 1;
constexpr std::uint32_t lastSeed = 2147483647;

// A seed drawn from `nextWord`, which gives a word of the system's random
// source, or nothing when the source cannot be read; nothing then.
template <class NextWord>
std::optional<std::uint32_t> drawSeedFrom(NextWord &&nextWord) {
  for (;;) {
    const std::optional<std::uint32_t> word = nextWord();
    if (!word)
      return std::nullopt;
    // 31 bits, of which 0 is the one value that is no seed: drawn again,
    // so every seed is as likely as every other.
    if (const std::uint32_t seed = *word & lastSeed; seed != 0)
      return seed;
  }
}
