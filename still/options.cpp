/*
 * Turns the command line into a StillOptions and decides whether the options in it go together.
 * The table's handlers hold references into the caller's struct and check one value at a time as
 * it is read, so the struct must outlive the table. Rules that span several options wait for a
 * second pass over the filled struct, which lets related options come in either order. That pass
 * also changes the struct: it settles the film's format and drops the default picture name when
 * only a film is wanted, so it has to run before rendering. Errors travel as text, and an empty
 * string means success.
 */
#include "still/options.h"

#include <cctype>
#include <climits>

#include "cli/arguments.h"
#include "orbelane_version.h"
#include "picture/look.h"

namespace {
// The bound must stay within an int, since the parsed long is narrowed to one.
constexpr long maxDpi = 100000;

// Compares without regard to case, but lowers only `name`: `end` must be given in lower case.
// "A.SVG" ends with ".svg".
bool endsWith(const std::string &name, const std::string &end) {
  // Without this the subtraction below would wrap round for a name shorter than the ending and
  // index far outside it.
  if (name.size() < end.size())
    return false;
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(
            name[name.size() - end.size() + i])) != end[i])
      return false;
  return true;
}

// What a picture's name ends in, or empty for a name without an extension
// ("-", a device, /dev/fd/N, "picture", ".hidden").
std::string pictureExtensionOf(const std::string &path) {
  const std::string extension = extensionOf(path);
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  const std::string name = path.substr(path.rfind('/') + 1);
  // An extension as long as the name means nothing stands before the dot, as in ".hidden", so it
  // counts as none.
  return extension.size() == name.size() ? std::string() : extension;
}
} // namespace

// Both endings need a test: "a.svgz" does not end in ".svg". An output cleared for a film alone
// gives false.
bool StillOptions::vector() const {
  return endsWith(output, ".svg") || endsWith(output, ".svgz");
}

bool StillOptions::gzipped() const { return endsWith(output, ".svgz"); }

// Computed afresh from the four sizes on each call, so it is right only once --size and --look
// have both been read.
float StillOptions::lineWidth() const {
  return lookLineWidth(width, height, lookWidth, lookHeight);
}

OptionTable stillOptionTable(StillOptions &options) {
  // The exit statuses told here have to agree with environmentFailure (1) and badUsage (2) in
  // main.cpp.
  Program program{
      "orbelane-still", ORBELANE_VERSION,
      "Render the Orbelane drawing off screen and write it as a PNG file, or "
      "as\na film of it growing.\n",
      "Exit status: 0 when the picture is written, 1 when this machine cannot\n"
      "make or write it (no EGL, out of memory, a failed write), 2 for a bad\n"
      "option or an output that cannot be written.\n"};
  // A file name into `field`.
  auto file = [](const std::string &name, std::string &field, bool *given) {
    // `name` and `given` are copied because this handler outlives the call that makes it; `field`
    // refers to the caller's options.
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
      wholeOption("--ticks", "N",
                  "ticks of the animation to play (default 2000,\nabout a "
                  "minute)",
                  options.ticks),
      sizeOption("--size", "1920x1080",
                 "size of the picture in pixels (default 1024x768)",
                 options.width, options.height),
      seedOption(options.seed, "start the random source from N, 1 to\n" +
                                   std::to_string(maxSeed) +
                                   " (default 1, the program's circles)"),
      sizeOption("--look", "1024x768",
                 "draw the look of a canvas of this size: lines\nas much "
                 "wider as --size is larger, so a large\nprint seen from "
                 "further off looks like it",
                 options.lookWidth, options.lookHeight),
      {"--dpi", "N", "record N dots per inch, for print",
       [&options](const std::string &value) {
         // Parsed into a local first, so a refused value never reaches the options, where 0 means
         // no dpi is recorded.
         long dpi = 0;
         if (!parseWhole(value, maxDpi, dpi))
           return "--dpi takes a whole number from 1 to " +
                  std::to_string(maxDpi) + ", not '" + printable(value) + "'";
         options.dpi = int(dpi);
         return std::string();
       }},
      {"--output", "FILE",
       "file to write (default orbelane.png); - for\nstandard output. A name "
       "ending in .svg (or\n.svgz, gzipped) gets the chords as vector\nlines. "
       "A file is replaced whole or not at all;\na device, FIFO or socket is "
       "written into",
       file("--output", options.output, &options.outputGiven)},
      {"--film", "FILE",
       "also write a film of the canvas growing, 30\nframes a second, in the "
       "format of its name:\n.mp4 or .m4v (H.264), .webm (VP9), .mkv\n(H.264 "
       "in Matroska), .gif, .apng or .png\n(animated PNG); then the PNG is "
       "written only\nwhen --output is given",
       file("--film", options.film, nullptr)},
      {"--film-format", "NAME",
       "the film's format where its name has none,\nsuch as - (standard "
       "output, default mp4): " +
           filmFormatList(),
       [&options](const std::string &value) {
         if (!filmFormatNamed(value))
           return "--film-format takes one of " + filmFormatList() + ", not '" +
                  printable(value) + "'";
         options.filmFormatName = value;
         return std::string();
       }},
      wholeOption("--frame-every", "K",
                  "a film frame every K ticks (default 10)",
                  options.frameEvery),
      {"--plot", "",
       "make the SVG of --output one a pen plotter\ndraws on --paper: each "
       "chord once, no\nopacity, cut at the field's edges, in an\norder "
       "that saves pen travel",
       [&options](const std::string &) {
         options.plot = true;
         return std::string();
       }},
      {"--plot-every", "K", "plot the chords of every K-th tick (default\n50)",
       [&options](const std::string &value) {
         // The flag records that the option was named, which the value cannot show: --plot-every
         // 50 equals the default, yet still needs --plot.
         options.plotEveryGiven = true;
         // Borrows the handler of a temporary whole-number option, so the value is checked and
         // stored as for the other counts while the flag is set beside it.
         return wholeOption("--plot-every", "K", "", options.plotEvery)
             .take(value);
       }},
      {"--paper", "NAME",
       "the plot's paper: A3, A4, A5, letter, legal\nor tabloid, turned to lie "
       "as the field does\n(landscape), or WIDTHxHEIGHTmm as written\n"
       "(default A4)",
       [&options](const std::string &value) {
         std::optional<Paper> paper = paperNamed(value);
         if (!paper)
           return "--paper takes A3, A4, A5, letter, legal, tabloid or "
                  "WIDTHxHEIGHTmm (sides above 0, up to " +
                  std::to_string(int(longestPaperSide)) + "), not '" +
                  printable(value) + "'";
         // The named paper brings a margin of its own; keeping the present one makes "--margin 5
         // --paper A3" mean the same as the other order.
         paper->margin = options.paper.margin;
         options.paper = *paper;
         options.paperGiven = true;
         return std::string();
       }},
      {"--margin", "MM",
       "the plot's blank margin on each side of the\npaper, in millimetres "
       "(default 10)",
       [&options](const std::string &value) {
         const std::optional<double> margin =
             millimetres(value, longestPaperSide);
         // This tests whether a value was read, not whether it is zero, so a margin of 0 is not
         // refused here. Whether it fits the sheet is checked later, as --paper may still follow.
         if (!margin)
           return "--margin takes millimetres from 0 to " +
                  std::to_string(int(longestPaperSide)) + " (such as 12.5), " +
                  "not '" + printable(value) + "'";
         options.paper.margin = *margin;
         options.paperGiven = true;
         return std::string();
       }},
      {"--merge-pairs", "",
       "write each tick's doubled chord (a with b,\nthen b with a) once in "
       "the SVG, with the\nopacity of the two",
       [&options](const std::string &) {
         options.mergePairs = true;
         return std::string();
       }},
      sizeOption("--tile", "4096x4096",
                 "render in tiles of this size (default: whole,\nor tiles as "
                 "large as this GL allows when\n--size is larger)",
                 options.tileWidth, options.tileHeight),
  };
  return OptionTable(std::move(program), std::move(table));
}

std::string checkStillOptions(StillOptions &options) {
  // A name says what the file holds: one the tool cannot make is refused
  // rather than given a PNG's bytes. A name without an extension is a PNG.
  if (const std::string extension = pictureExtensionOf(options.output);
      !extension.empty() && extension != ".png" && extension != ".svg" &&
      extension != ".svgz")
    return "--output takes a name ending in one of .png, .svg, .svgz (or "
           "none, for a PNG), not '" +
           printable(options.output) + "'";
  // One side being larger is enough to refuse. Equal sizes pass: a 1024x768 look on a 1024x768
  // picture.
  if (options.lookWidth && (options.lookWidth > options.width ||
                            options.lookHeight > options.height))
    return "--look " + std::to_string(options.lookWidth) + "x" +
           std::to_string(options.lookHeight) +
           " is larger than the picture; it takes a smaller canvas's size";
  if (options.plot && options.film.size())
    return "--plot makes a drawing for a pen plotter, not a film";
  // The default orbelane.png fails this too, so --plot always needs an explicit --output.
  if (options.plot && !options.vector())
    return "--plot needs an --output name ending in .svg or .svgz";
  if (options.plotEveryGiven && !options.plot)
    return "--plot-every needs --plot";
  if (options.paperGiven && !options.plot)
    return "--paper and --margin need --plot";
  if (options.plot && options.dpi)
    return "--plot draws to the size of --paper; --dpi is for a picture";
  // The margin comes off both sides: 105 mm on A4's 210 mm side leaves 210 - 2 x 105 = 0.
  if (options.plot && !placeOn(options.paper)) {
    const Paper &paper = options.paper;
    std::string size = paper.name + " paper";
    // A name ending in "mm" already tells the size, so the size is added only to names such as A4.
    if (!paper.name.ends_with("mm"))
      size += ", " + millimetresText(paper.width) + "x" +
              millimetresText(paper.height) + "mm";
    return "--margin " + millimetresText(paper.margin) + " leaves no room on " +
           size;
  }
  // A plot is refused as well, since it already draws each chord once.
  if (options.mergePairs && (!options.vector() || options.plot))
    return "--merge-pairs is for an SVG of the picture (--output ending in "
           ".svg or .svgz)";
  if (options.tileWidth && options.film.size())
    return "a film is drawn whole, so --tile does not go with --film";
  if (options.tileWidth && options.vector())
    return "--tile is for a PNG; an SVG is drawn without GL";
  if (!options.filmFormatName.empty() && options.film.empty())
    return "--film-format needs --film";
  if (!options.film.empty()) {
    const FilmFormatChoice choice =
        chooseFilmFormat(options.film, options.filmFormatName);
    if (!choice.format)
      return choice.error;
    // main.cpp dereferences this pointer when it makes the film's sink, so a film must pass
    // through here first.
    options.filmFormat = choice.format;
    // Formats not marked as video take odd sizes: 1025x768 is refused only for those that are.
    if (options.filmFormat->video && (options.width % 2 || options.height % 2))
      return "a film needs an even width and height, not " +
             std::to_string(options.width) + "x" +
             std::to_string(options.height);
    // Equal numbers pass. The defaults, a frame every 10 of 2000 ticks, make about 200 frames,
    // under 7 seconds at 30 a second.
    if (options.frameEvery > options.ticks)
      return "--frame-every " + std::to_string(options.frameEvery) +
             " leaves the film without a frame in " +
             std::to_string(options.ticks) + " ticks";
    // Left until now because --output may follow --film on the command line. An empty name is what
    // tells main.cpp to make no picture.
    if (!options.outputGiven)
      options.output.clear(); // a film alone
  }
  return {};
}

std::string parseStillOptions(const std::vector<std::string> &args,
                              StillOptions &options) {
  OptionTable table = stillOptionTable(options);
  // The combined checks wait until parsing has succeeded, as they compare options with one
  // another.
  if (std::string error = table.parse(args); !error.empty())
    return error;
  return checkStillOptions(options);
}
