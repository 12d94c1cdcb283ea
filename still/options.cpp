#include "still/options.h"

#include <climits>

#include "cli/arguments.h"

const char *const stillUsage =
    "Usage: orbelane-still [OPTION]...\n"
    "Render the Orbelane drawing off screen and write it as a PNG file.\n"
    "\n"
    "  --ticks N              ticks of the animation to play (default 2000,\n"
    "                         about a minute)\n"
    "  --size WIDTHxHEIGHT    size of the picture in pixels (default "
    "1024x768)\n"
    "  --seed N               start the random source from N, 1 to\n"
    "                         2147483647 (default 1, the program's circles)\n"
    "  --output FILE          file to write (default orbelane.png); - for\n"
    "                         standard output. A file is replaced whole or\n"
    "                         not at all; a device, FIFO or socket is written\n"
    "                         into\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Exit status: 0 when the picture is written, 1 when this machine cannot\n"
    "make or write it (no EGL, out of memory, a failed write), 2 for a bad\n"
    "option or an output that cannot be written.\n";

std::string parseOptions(const std::vector<std::string> &args,
                         StillOptions &options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto [name, value, hasValue] = splitArgument(args[i]);
    if (name == "--help" || name == "--version") {
      if (hasValue)
        return name + " takes no value";
      (name == "--help" ? options.help : options.version) = true;
      continue;
    }
    if (name != "--ticks" && name != "--size" && name != "--output" &&
        name != "--seed")
      return "unknown option '" + shown(args[i]) + "'";
    if (!hasValue) {
      if (i + 1 == args.size())
        return name + " needs a value";
      value = args[++i];
    }
    if (name == "--ticks") {
      if (!parseWhole(value, LONG_MAX, options.ticks))
        return "--ticks takes a whole number above 0, not '" + shown(value) +
               "'";
    } else if (name == "--seed") {
      if (!parseSeed(value, options.seed))
        return "--seed takes a whole number from 1 to 2147483647, not '" +
               shown(value) + "'";
    } else if (name == "--size") {
      const auto x = value.find('x');
      long w = 0, h = 0;
      if (x == std::string::npos ||
          !parseWhole(value.substr(0, x), INT_MAX, w) ||
          !parseWhole(value.substr(x + 1), INT_MAX, h))
        return "--size takes WIDTHxHEIGHT with both above 0, such as "
               "1920x1080, not '" +
               shown(value) + "'";
      options.width = int(w);
      options.height = int(h);
    } else {
      if (value.empty())
        return "--output needs a file name";
      options.output = value;
    }
  }
  return {};
}
