// orbelane-wallpaper: the Orbelane drawing on a Wayland desktop, below its
// windows or, for an idle screen, above them.
#include "cli/random_seed.h"
#include "cli/stop_signals.h"
#include "wallpaper/options.h"
#include "wallpaper/wallpaper_loop.h"

int main(int argc, char **argv) {
  holdStopSignals();
  WallpaperOptions options;
  OptionTable table = wallpaperOptionTable(options);
  if (const std::optional<int> status = handleCommandLine(table, argc, argv))
    return *status;
  if (options.randomSeed &&
      !drawAndTellSeed("orbelane-wallpaper", options.seed))
    return 1;
  return runWallpaper(options);
}
