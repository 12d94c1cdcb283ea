#include "still/options.h"

#include <climits>
#include <cmath>

#include "cli/arguments.h"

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

OptionTable stillOptionTable(StillOptions &options) {
  Program program{
      "orbelane-still", ORBELANE_VERSION,
      "Render the Orbelane drawing off screen and write it as a PNG file, or "
      "as\na film of it growing.\n",
      "Exit status: 0 when the picture is written, 1 when this machine cannot\n"
      "make or write it (no EGL, out of memory, a failed write), 2 for a bad\n"
      "option or an output that cannot be written.\n"};
  // A whole number above 0 into `field`.
  auto whole = [](const std::string &name, long &field) {
    return [name, &field](const std::string &value) {
      if (!parseWhole(value, LONG_MAX, field))
        return name + " takes a whole number above 0, not '" + shown(value) +
               "'";
      return std::string();
    };
  };
  // WIDTHxHEIGHT into `width` and `height`.
  auto size = [](const std::string &name, const std::string &example,
                 int &width, int &height) {
    return [name, example, &width, &height](const std::string &value) {
      if (!parseSize(value, width, height))
        return name + " takes WIDTHxHEIGHT with both above 0, such as " +
               example + ", not '" + shown(value) + "'";
      return std::string();
    };
  };
  // A file name into `field`.
  auto file = [](const std::string &name, std::string &field, bool *given) {
    return [name, &field, given](const std::string &value) {
      if (value.empty())
        return name + " needs a file name";
      field = value;
      if (given)
        *given = true;
      return std::string();
    };
  };
  std::vector<Option> table{
      {"--ticks", "N",
       "ticks of the animation to play (default 2000,\nabout a minute)",
       whole("--ticks", options.ticks)},
      {"--size", "WIDTHxHEIGHT",
       "size of the picture in pixels (default 1024x768)",
       size("--size", "1920x1080", options.width, options.height)},
      seedOption(options.seed, "start the random source from N, 1 to\n" +
                                   std::to_string(maxSeed) +
                                   " (default 1, the program's circles)"),
      {"--look", "WIDTHxHEIGHT",
       "draw the look of a canvas of this size: lines\nas much wider as "
       "--size is larger, so a large\nprint seen from further off looks "
       "like it",
       size("--look", "1024x768", options.lookWidth, options.lookHeight)},
      {"--dpi", "N", "record N dots per inch, for print",
       [&options](const std::string &value) {
         long dpi = 0;
         if (!parseWhole(value, maxDpi, dpi))
           return "--dpi takes a whole number from 1 to " +
                  std::to_string(maxDpi) + ", not '" + shown(value) + "'";
         options.dpi = int(dpi);
         return std::string();
       }},
      {"--output", "FILE",
       "file to write (default orbelane.png); - for\nstandard output. A file "
       "is replaced whole or\nnot at all; a device, FIFO or socket is "
       "written\ninto",
       file("--output", options.output, &options.outputGiven)},
      {"--film", "FILE",
       "also write a film of the canvas growing (MP4,\nH.264, 30 frames a "
       "second); then the PNG is\nwritten only when --output is given",
       file("--film", options.film, nullptr)},
      {"--frame-every", "K", "a film frame every K ticks (default 10)",
       whole("--frame-every", options.frameEvery)},
  };
  return OptionTable(std::move(program), std::move(table));
}

std::string checkStillOptions(StillOptions &options) {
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
    if (!options.outputGiven)
      options.output.clear(); // a film alone
  }
  return {};
}

std::string parseStillOptions(const std::vector<std::string> &args,
                              StillOptions &options) {
  OptionTable table = stillOptionTable(options);
  if (std::string error = table.parse(args); !error.empty())
    return error;
  return checkStillOptions(options);
}
