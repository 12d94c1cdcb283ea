#include "wallpaper/options.h"

#include <climits>

#include "cli/arguments.h"
#include "cli/random_seed.h"

OptionTable wallpaperOptionTable(WallpaperOptions &options) {
  Program program{
      "orbelane-wallpaper", ORBELANE_VERSION,
      "Draw the Orbelane drawing on every output of a Wayland desktop, on its\n"
      "layer shell: below the windows as a live background, or above them as\n"
      "an idle screen.\n",
      "Exit status: 0 when stopped by a signal, 1 when there is no compositor\n"
      "or layer shell, no output it can draw on, or the compositor goes away,\n"
      "2 for a bad option.\n"};
  std::vector<Option> table{
      {"--layer", "LAYER",
       "bottom (default): below the windows, above the\n"
       "background; overlay: above everything, as an idle\n"
       "screen",
       [&options](const std::string &value) {
         if (value == "bottom")
           options.layer = Layer::bottom;
         else if (value == "overlay")
           options.layer = Layer::overlay;
         else
           return "--layer takes bottom or overlay, not '" + printable(value) +
                  "'";
         return std::string();
       }},
      wholeOption("--ticks", "N",
                  "grow the picture for N ticks (about 30 ms each),\n"
                  "then keep it and rest (default: grow for ever)",
                  options.ticks),
      seedOrRandomOption(options.seed, options.randomSeed,
                         "start the random source from N, 1 to " +
                             std::to_string(maxSeed) +
                             "\n(default 1, the circles of orbelane), or "
                             "random: a\nseed drawn at start, shown on "
                             "standard error"),
      onBatteryOption(options.onBattery),
  };
  return OptionTable(std::move(program), std::move(table));
}
