// The command line of orbelane-wallpaper.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "system/power_source.h"

// Where on the desktop's stack of layers the picture goes.
enum class Layer {
  background, // the lowest, where a desktop's own wallpaper goes
  bottom,     // below the windows, above a background program's wallpaper
  overlay,    // above everything: an idle screen
};

// --output NAME[:SEED]: an output to draw on, by the name the compositor
// gives it, and the seed of its own picture if it has one.
struct OutputChoice {
  std::string name;
  std::optional<std::uint32_t> seed; // none: the --seed of every output
  bool randomSeed = false;           // NAME:random, drawn at start
};

// The look of the lines on each output (--look).
enum class LookOf {
  own,     // one-pixel lines, whatever the output's size
  size,    // the look of lookWidth x lookHeight
  logical, // the look of the output's size before its scale
};

struct WallpaperOptions {
  Layer layer = Layer::bottom;
  long ticks = 0; // ticks to grow the picture for; 0 grows it for ever
  std::uint32_t seed = 1;
  bool randomSeed = false; // --seed random: a seed drawn at start
  OnBattery onBattery = OnBattery::rest;
  LookOf look = LookOf::own;
  int lookWidth = 0, lookHeight = 0;
  std::vector<OutputChoice> outputs; // only these; none chosen: every one

  // The seed of the picture on the output of this name.
  std::uint32_t seedOf(const std::string &outputName) const;
};

// The wallpaper's options, each filling its field of `options`.
OptionTable wallpaperOptionTable(WallpaperOptions &options);
