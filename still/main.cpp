// orbelane-still: the Orbelane drawing rendered off screen to a PNG file.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "field/circle.h"
#include "gl/egl_context.h"
#include "gl/framebuffer.h"
#include "picture/look.h"
#include "still/film.h"
#include "still/memory_limit.h"
#include "still/options.h"
#include "still/output.h"
#include "still/png_file.h"
#include "still/render.h"
#include "still/tiles.h"
#include "still/vector_output.h"

namespace {
constexpr int environmentFailure = 1; // no EGL, out of memory, a failed write
constexpr int badUsage = 2;

int fail(int status, const std::string &message) {
  std::fprintf(stderr, "orbelane-still: %s\n", message.c_str());
  return status;
}

// A bar on a terminal, for renders that take longer than a second. It is
// written to a descriptor of its own: the film's encoder silences standard
// error around its calls, on its own thread, while the bar moves on.
class Progress {
public:
  explicit Progress(long total)
      : total_(total),
        terminal_(isatty(2) ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1) {}
  ~Progress() {
    if (drawn_)
      say("\n");
    if (terminal_ >= 0)
      close(terminal_);
  }
  void operator()(long done) {
    using namespace std::chrono;
    if (terminal_ < 0 || (done % 16 != 0 && done != total_))
      return;
    if (!drawn_ && steady_clock::now() - start_ < seconds(1))
      return;
    const int percent = int(100 * done / total_);
    if (drawn_ && percent == percent_)
      return;
    drawn_ = true;
    percent_ = percent;
    const int width = 40;
    const int filled = int(width * done / total_);
    say("\r[" + std::string(filled, '#') + std::string(width - filled, ' ') +
        "] " +
        (percent < 10    ? "  "
         : percent < 100 ? " "
                         : "") +
        std::to_string(percent) + "%");
  }

private:
  void say(const std::string &text) const {
    const ssize_t written = write(terminal_, text.data(), text.size());
    (void)written;
  }

  long total_;
  int terminal_; // standard error, when it is a terminal
  bool drawn_ = false;
  int percent_ = -1;
  std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
};

std::string sizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The command that makes the picture again: every option that shapes it.
std::string commandOf(const StillOptions &options) {
  std::string command = "orbelane-still --seed " +
                        std::to_string(options.seed) + " --ticks " +
                        std::to_string(options.ticks) + " --size " +
                        sizeText(options.width, options.height);
  if (options.lookWidth)
    command += " --look " + sizeText(options.lookWidth, options.lookHeight);
  if (options.dpi)
    command += " --dpi " + std::to_string(options.dpi);
  if (options.plot)
    command += " --plot --plot-every " + std::to_string(options.plotEvery);
  if (options.mergePairs)
    command += " --merge-pairs";
  return command;
}

// How the picture was made, for the PNG's text chunks: enough to make it
// again.
PngFacts factsOf(const StillOptions &options) {
  const std::string size = sizeText(options.width, options.height);
  PngFacts facts;
  facts.text = {{"Title", "Orbelane"},
                {"Software", "orbelane-still " ORBELANE_VERSION},
                {"Seed", std::to_string(options.seed)},
                {"Ticks", std::to_string(options.ticks)},
                {"Size", size}};
  if (options.lookWidth)
    facts.text.emplace_back("Look",
                            sizeText(options.lookWidth, options.lookHeight));
  facts.text.emplace_back("Comment", "Made by " + commandOf(options));
  facts.dpi = options.dpi;
  return facts;
}

std::string svgDescription(const StillOptions &options) {
  return "Made by " + commandOf(options) +
         " (orbelane-still " ORBELANE_VERSION ")";
}

int run(const StillOptions &options) {
  if (!options.output.empty() && !options.film.empty() &&
      sameOutput(options.output, options.film))
    return fail(badUsage, "--output " + shown(options.output) + " and --film " +
                              shown(options.film) + " are the same file");
  Output pictureOutput, filmOutput;
  const std::string kind = options.vector() ? "an SVG" : "a PNG";
  if (!options.output.empty())
    if (const std::string error = pictureOutput.prepare(options.output, kind);
        !error.empty())
      return fail(badUsage, error);
  if (!options.film.empty())
    if (const std::string error = filmOutput.prepare(options.film, "a film");
        !error.empty())
      return fail(badUsage, error);

  Render render;
  render.width = options.width;
  render.height = options.height;
  render.ticks = options.ticks;
  render.seed = options.seed;
  render.lineWidth = options.lineWidth();

  // Vector lines need no GL: the field alone, unless a film is made too.
  std::optional<VectorWriter> vector;
  if (options.vector() && options.film.empty()) {
    takeSignals();
    vector.emplace(pictureOutput, options, svgDescription(options));
    if (vector->failed())
      return fail(environmentFailure, vector->finish());
    Progress progress(options.ticks);
    render.beforeTick = [&](long tick) { vector->beforeTick(tick); };
    render.progress = [&](long done) { progress(done); };
    replayTicks(render);
    if (const std::string error = vector->finish(); !error.empty())
      return fail(environmentFailure, error);
    return 0;
  }

  const std::string size = sizeText(options.width, options.height);
  EglContext egl(EglPlatform::surfaceless, nullptr,
                 EglConfigChoice::firstDesktopGl);
  // Mesa's threads exist now, with the signals held back; from here on only
  // this thread takes them.
  takeSignals();
  if (!egl.ok())
    return fail(environmentFailure, egl.error() + memoryLimitNote());
  Framebuffer framebuffer(egl.functions(), PixelFormat::rgb8);
  const bool whole =
      options.width <= egl.maxSize() && options.height <= egl.maxSize();
  if (!whole && !options.film.empty())
    return fail(badUsage, "a film is drawn whole, and " + size +
                              " is larger than this GL allows (" +
                              std::to_string(egl.maxSize()) +
                              " pixels a side at most)");
  if (options.lineWidth() > widestLine())
    return fail(badUsage, "--look draws lines " +
                              std::to_string(int(options.lineWidth())) +
                              " pixels wide here, wider than this GL draws (" +
                              std::to_string(int(widestLine())) + ")");
  if (!whole || options.tileWidth) {
    Tiling tiling;
    if (const std::string error = planTiles(
            options.width, options.height, options.tileWidth,
            options.tileHeight, egl.maxSize(), options.lineWidth(), tiling);
        !error.empty())
      return fail(badUsage, error);
    Progress progress(options.ticks * tiling.tiles());
    const PngFacts facts = factsOf(options);
    if (const std::string error = pictureOutput.write([&](std::FILE *file) {
          return writeTiledPng(file, framebuffer, egl.maxSize(), render, tiling,
                               facts, [&](long done) { progress(done); });
        });
        !error.empty())
      return fail(environmentFailure, error);
    return 0;
  }
  if (!framebuffer.resize(options.width, options.height))
    return fail(environmentFailure,
                "cannot make a " + size + " canvas" + memoryLimitNote());

  std::optional<FilmWriter> film;
  if (!options.film.empty()) {
    film.emplace(filmOutput, framebuffer, options.width, options.height,
                 options.frameEvery, *options.filmFormat);
    if (film->failed())
      return fail(environmentFailure, film->finish());
  }
  if (options.vector()) {
    vector.emplace(pictureOutput, options, svgDescription(options));
    if (vector->failed())
      return fail(environmentFailure, vector->finish());
    render.beforeTick = [&](long tick) { vector->beforeTick(tick); };
  }
  // A film that fails does not end the render while there is a picture to
  // write: the picture is written, then the film's line, status 1. A film
  // alone stops the render where it failed.
  struct FilmFailed {};
  try {
    Progress progress(options.ticks);
    render.progress = [&](long done) {
      if (film) {
        film->afterTick(done);
        if (film->failed() && options.output.empty())
          throw FilmFailed{};
      }
      progress(done);
    };
    renderTicks(render);
  } catch (const FilmFailed &) {
  }
  const std::string filmError = film ? film->finish() : std::string();
  if (vector) {
    const std::string vectorError = vector->finish();
    if (!filmError.empty())
      fail(environmentFailure, filmError);
    if (!vectorError.empty())
      fail(environmentFailure, vectorError);
    return filmError.empty() && vectorError.empty() ? 0 : environmentFailure;
  }
  if (options.output.empty())
    return filmError.empty() ? 0 : fail(environmentFailure, filmError);

  std::vector<std::uint8_t> grey;
  try {
    grey = framebuffer.readGrey();
  } catch (const std::bad_alloc &) {
    if (!filmError.empty())
      fail(environmentFailure, filmError);
    return fail(environmentFailure, "out of memory reading back the " + size +
                                        " picture" + memoryLimitNote());
  }
  const PngFacts facts = factsOf(options);
  const std::string pictureError = pictureOutput.write([&](std::FILE *file) {
    return encodePng(file, options.width, options.height, grey, facts);
  });
  if (!filmError.empty())
    fail(environmentFailure, filmError);
  if (!pictureError.empty())
    fail(environmentFailure, pictureError);
  return filmError.empty() && pictureError.empty() ? 0 : environmentFailure;
}
} // namespace

int main(int argc, char **argv) {
  fitToMemoryLimit();
  // Mesa's EGL reports its failures itself; the tool does, in one line.
  setenv("EGL_LOG_LEVEL", "fatal", 0);
  guardTemporaryFiles();
  StillOptions options;
  OptionTable table = stillOptionTable(options);
  if (const std::optional<int> status = handleCommandLine(table, argc, argv))
    return *status;
  if (const std::string error = checkStillOptions(options); !error.empty())
    return fail(badUsage, error + " (see --help)");
  try {
    return run(options);
  } catch (const std::bad_alloc &) {
    return fail(environmentFailure, "out of memory" + memoryLimitNote());
  }
}
