// The command line of orbelane-wallpaper.
#pragma once

#include <cstdint>

#include "cli/option_table.h"
#include "cli/power_source.h"

// Where on the desktop's stack of layers the picture goes.
enum class Layer {
  bottom,  // below the windows, above a background program's wallpaper
  overlay, // above everything: an idle screen
};

struct WallpaperOptions {
  Layer layer = Layer::bottom;
  long ticks = 0; // ticks to grow the picture for; 0 grows it for ever
  std::uint32_t seed = 1;
  bool randomSeed = false; // --seed random: a seed drawn at start
  OnBattery onBattery = OnBattery::rest;
};

// The wallpaper's options, each filling its field of `options`.
OptionTable wallpaperOptionTable(WallpaperOptions &options);
