// The screensaver's settings, DWORD values under HKCU\Software\Orbelane,
// read at start. A value missing, of another type or out of range is its
// default, silently.
#pragma once

#include <cstdint>
#include <optional>

struct Settings {
  std::uint32_t seed = 1;  // Seed: 1 to 2147483647
  bool randomSeed = false; // RandomSeed: 1 draws a new seed each start
  long ticks = 0;          // Ticks: grow this many, then rest; 0 for ever
  int lookWidth = 0;       // LookWidth and LookHeight, both 1 or more:
  int lookHeight = 0;      // the lines of that canvas; else one pixel
};

Settings readSettings();

// A seed from the system's random source, 1 to 2147483647, each as likely;
// nothing if the source cannot be read.
std::optional<std::uint32_t> drawSeed();

// What the settings dialog writes: every value above, the look as both 0
// when there is none. False if any cannot be written.
bool writeSettings(const Settings &settings);

// LastSeed, when it holds a seed.
std::optional<std::uint32_t> readLastSeed();

// LastSeed: the seed a full-screen start drew at random, so a picture liked
// can be drawn again (as Seed, or by orbelane-still --seed). False if it
// cannot be kept.
bool writeLastSeed(std::uint32_t seed);
