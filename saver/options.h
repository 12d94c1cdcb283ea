// The command line of orbelane-saver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "system/power_source.h"

struct SaverOptions {
  std::optional<unsigned long> windowId; // the window to draw into
  bool root = false;                     // the (virtual) root window
  bool desktop = false; // a desktop window of its own, of the screen's size
  std::uint32_t seed = 1;
  bool randomSeed = false; // --seed random: a seed drawn at start
  long ticks = 0;          // ticks to grow before resting; 0 grows for ever
  int lookWidth = 0;       // --look: the canvas whose lines are drawn; 0 none
  int lookHeight = 0;
  OnBattery onBattery = OnBattery::rest;
};

// The saver's options, each filling its field of `options`.
OptionTable saverOptionTable(SaverOptions &options);

// The window a screensaver daemon hands over in XSCREENSAVER_WINDOW
// (`envWindow`, null when unset), unless the command line named one; returns
// an error message, or empty.
std::string takeDaemonWindow(const char *envWindow, SaverOptions &options);

// Both of the above, as main does them, with --help and --version taken as
// options that are there; returns an error message, or empty.
std::string parseSaverOptions(const std::vector<std::string> &args,
                              const char *envWindow, SaverOptions &options);
