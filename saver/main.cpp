// orbelane-saver: the Orbelane drawing in a window it is given, for
// screensavers and desktop backgrounds.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "saver/options.h"
#include "saver/saver_loop.h"

int main(int argc, char **argv) {
  holdStopSignals();
  SaverOptions options;
  OptionTable table = saverOptionTable(options);
  if (const std::optional<int> status = handleCommandLine(table, argc, argv))
    return *status;
  if (const std::string error =
          takeDaemonWindow(std::getenv("XSCREENSAVER_WINDOW"), options);
      !error.empty()) {
    std::fprintf(stderr, "orbelane-saver: %s\n", error.c_str());
    return 2;
  }
  if (options.randomSeed) {
    const std::optional<std::uint32_t> seed = drawSeed();
    if (!seed) {
      std::perror("orbelane-saver: cannot read the system's random source");
      return 1;
    }
    options.seed = *seed;
    // One line where a screensaver daemon keeps its programs' output, so a
    // picture someone liked can be drawn again.
    std::fprintf(stderr, "orbelane-saver: seed %u (--seed %u draws it again)\n",
                 unsigned(*seed), unsigned(*seed));
  }
  return runSaver(options);
}
