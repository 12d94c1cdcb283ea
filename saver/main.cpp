// orbelane-saver: the Orbelane drawing in a window it is given, for
// screensavers and desktop backgrounds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "saver/options.h"
#include "saver/saver_loop.h"

int main(int argc, char **argv) {
  SaverOptions options;
  if (const std::string error =
          parseSaverOptions(std::vector<std::string>(argv + 1, argv + argc),
                            std::getenv("XSCREENSAVER_WINDOW"), options);
      !error.empty()) {
    std::fprintf(stderr, "orbelane-saver: %s (see --help)\n", error.c_str());
    return 2;
  }
  if (options.help || options.version) {
    if (options.help)
      std::fputs(saverUsage, stdout);
    else
      std::printf("orbelane-saver %s\n", ORBELANE_VERSION);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::perror("orbelane-saver: cannot write to standard output");
      return 1;
    }
    return 0;
  }
  return runSaver(options);
}
