// orbelane-wallpaper: the Orbelane drawing on a Wayland desktop, below its
// windows or, for an idle screen, above them.
#include <cstdio>
#include <new>

#include "cli/random_seed.h"
#include "gl/memory_limit.h"
#include "system/say.h"
#include "system/stop_signals.h"
#include "wallpaper/options.h"
#include "wallpaper/wallpaper_loop.h"

int main(int argc, char **argv) {
  holdStopSignals();
  // Before any thread exists.
  fitToMemoryLimit(1);
  endOutOfMemoryInOneLine("orbelane-wallpaper");
  WallpaperOptions options;
  OptionTable table = wallpaperOptionTable(options);
  if (const std::optional<int> status = handleCommandLine(table, argc, argv))
    return *status;
  if (options.randomSeed &&
      !drawAndTellSeed("orbelane-wallpaper", options.seed))
    return 1;
  for (OutputChoice &choice : options.outputs) {
    std::uint32_t seed = 0;
    if (choice.randomSeed &&
        !drawAndTellSeed("orbelane-wallpaper", seed, choice.name,
                         "--output " + choice.name + ":"))
      return 1;
    if (choice.randomSeed)
      choice.seed = seed;
  }
  try {
    return runWallpaper(options);
  } catch (const std::bad_alloc &) {
    say("orbelane-wallpaper", "out of memory" + memoryLimitNote());
    return 1;
  }
}
