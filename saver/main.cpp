// orbelane-saver: the Orbelane drawing in a window it is given, for
// screensavers and desktop backgrounds.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "cli/random_seed.h"
#include "cli/stop_signals.h"
#include "gl/memory_limit.h"
#include "saver/options.h"
#include "saver/saver_loop.h"

int main(int argc, char **argv) {
  // Held before anything else, so that a stop arriving while the options are read waits until
  // runSaver watches for it.
  holdStopSignals();
  SaverOptions options;
  OptionTable table = saverOptionTable(options);
  if (const std::optional<int> status = handleCommandLine(table, argc, argv))
    return *status;
  // Comes after the command line because a window id given there wins and the variable is then not
  // even parsed. A malformed variable counts as a bad option, hence status 2.
  if (const std::string error =
          takeDaemonWindow(std::getenv("XSCREENSAVER_WINDOW"), options);
      !error.empty()) {
    std::fprintf(stderr, "orbelane-saver: %s\n", error.c_str());
    return 2;
  }
  if (options.randomSeed && !drawAndTellSeed("orbelane-saver", options.seed))
    return 1;
  try {
    return runSaver(options);
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "orbelane-saver: out of memory%s\n",
                 memoryLimitNote().c_str());
    return 1;
  }
}
