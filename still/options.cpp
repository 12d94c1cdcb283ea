#include "still/options.h"

#include <climits>
#include <cmath>

#include "cli/arguments.h"

const char *const stillUsage =
    "Usage: orbelane-still [OPTION]...\n"
    "Render the Orbelane drawing off screen and write it as a PNG file, or as\n"
    "a film of it growing.\n"
    "\n"
    "  --ticks N              ticks of the animation to play (default 2000,\n"
    "                         about a minute)\n"
    "  --size WIDTHxHEIGHT    size of the picture in pixels (default "
    "1024x768)\n"
    "  --seed N               start the random source from N, 1 to\n"
    "                         2147483647 (default 1, the program's circles)\n"
    "  --look WIDTHxHEIGHT    draw the look of a canvas of this size: lines\n"
    "                         as much wider as --size is larger, so a large\n"
    "                         print seen from further off looks like it\n"
    "  --dpi N                record N dots per inch, for print\n"
    "  --output FILE          file to write (default orbelane.png); - for\n"
    "                         standard output. A file is replaced whole or\n"
    "                         not at all; a device, FIFO or socket is written\n"
    "                         into\n"
    "  --film FILE            also write a film of the canvas growing (MP4,\n"
    "                         H.264, 30 frames a second); then the PNG is\n"
    "                         written only when --output is given\n"
    "  --frame-every K        a film frame every K ticks (default 10)\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Exit status: 0 when the picture is written, 1 when this machine cannot\n"
    "make or write it (no EGL, out of memory, a failed write), 2 for a bad\n"
    "option or an output that cannot be written.\n";

namespace {
bool parseSize(const std::string &value, int &width, int &height) {
  const auto x = value.find('x');
  long w = 0, h = 0;
  if (x == std::string::npos || !parseWhole(value.substr(0, x), INT_MAX, w) ||
      !parseWhole(value.substr(x + 1), INT_MAX, h))
    return false;
  width = int(w);
  height = int(h);
  return true;
}

constexpr long maxDpi = 100000;
} // namespace

float StillOptions::lineWidth() const {
  if (!lookWidth)
    return 1.0f;
  return float(
      std::sqrt(double(width) * height / (double(lookWidth) * lookHeight)));
}

std::string parseOptions(const std::vector<std::string> &args,
                         StillOptions &options) {
  bool outputGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto [name, value, hasValue] = splitArgument(args[i]);
    if (name == "--help" || name == "--version") {
      if (hasValue)
        return name + " takes no value";
      (name == "--help" ? options.help : options.version) = true;
      continue;
    }
    if (name != "--ticks" && name != "--size" && name != "--output" &&
        name != "--seed" && name != "--look" && name != "--dpi" &&
        name != "--film" && name != "--frame-every")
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
      if (!parseSize(value, options.width, options.height))
        return "--size takes WIDTHxHEIGHT with both above 0, such as "
               "1920x1080, not '" +
               shown(value) + "'";
    } else if (name == "--look") {
      if (!parseSize(value, options.lookWidth, options.lookHeight))
        return "--look takes WIDTHxHEIGHT with both above 0, such as "
               "1024x768, not '" +
               shown(value) + "'";
    } else if (name == "--dpi") {
      long dpi = 0;
      if (!parseWhole(value, maxDpi, dpi))
        return "--dpi takes a whole number from 1 to 100000, not '" +
               shown(value) + "'";
      options.dpi = int(dpi);
    } else if (name == "--frame-every") {
      if (!parseWhole(value, LONG_MAX, options.frameEvery))
        return "--frame-every takes a whole number above 0, not '" +
               shown(value) + "'";
    } else if (name == "--film") {
      if (value.empty())
        return "--film needs a file name";
      options.film = value;
    } else {
      if (value.empty())
        return "--output needs a file name";
      options.output = value;
      outputGiven = true;
    }
  }
  if (options.lookWidth && (options.lookWidth > options.width ||
                            options.lookHeight > options.height))
    return "--look " + std::to_string(options.lookWidth) + "x" +
           std::to_string(options.lookHeight) +
           " is larger than the picture; it takes a smaller canvas's size";
  if (!options.film.empty()) {
    if (options.width % 2 || options.height % 2)
      return "a film needs an even width and height, not " +
             std::to_string(options.width) + "x" +
             std::to_string(options.height);
    if (options.frameEvery > options.ticks)
      return "--frame-every " + std::to_string(options.frameEvery) +
             " leaves the film without a frame in " +
             std::to_string(options.ticks) + " ticks";
    if (!outputGiven)
      options.output.clear(); // a film alone
  }
  return {};
}
