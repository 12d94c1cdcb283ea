// orbelane-saver: the Orbelane drawing in a window it is given, for
// screensavers and desktop backgrounds.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "cli/random_seed.h"
#include "gl/memory_limit.h"
#include "saver/options.h"
#include "saver/saver_loop.h"
#include "system/say.h"
#include "system/stop_signals.h"

int main(int argc, char **argv) {
  // Held before anything else, so a stop sent during start-up stays pending until runSaver()
  // begins to watch for it.
  holdStopSignals();
  // Declared before the table, whose setters keep references into it.
  SaverOptions options;
  OptionTable table = saverOptionTable(options);
  if (const std::optional<int> status = handleCommandLine(table, argc, argv))
    return *status;
  // Has to follow the command line: with the daemon's window already set, --desktop would be
  // refused as a conflict.
  if (const std::string error =
          takeDaemonWindow(std::getenv("XSCREENSAVER_WINDOW"), options);
      !error.empty()) {
    say("orbelane-saver", error);
    return 2;
  }
  if (options.randomSeed && !drawAndTellSeed("orbelane-saver", options.seed))
    return 1;
  try {
    return runSaver(options);
  } catch (const std::bad_alloc &) {
    say("orbelane-saver", "out of memory" + memoryLimitNote());
    return 1;
  }
}
