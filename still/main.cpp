// orbelane-still: the Orbelane drawing rendered off screen, or played as
// vector lines, into files: a PNG, an SVG or a plot, and a film of it
// growing.
#include <unistd.h>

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
#include "gl/memory_limit.h"
#include "orbelane_version.h"
#include "picture/look.h"
#include "still/destination.h"
#include "still/film_sink.h"
#include "still/formats/png.h"
#include "still/options.h"
#include "still/picture_size.h"
#include "still/png_sink.h"
#include "still/progress.h"
#include "still/render.h"
#include "still/temporary_files.h"
#include "still/tiles.h"
#include "still/vector_sink.h"
#include "system/say.h"

namespace {
constexpr int environmentFailure = 1; // no EGL, out of memory, a failed write
constexpr int badUsage = 2;

int fail(int status, const std::string &message) {
  say("orbelane-still", message);
  return status;
}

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
    command += " --plot --plot-every " + std::to_string(options.plotEvery) +
               " " + paperOptions(options.paper);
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

SvgSetup svgSetupOf(const StillOptions &options) {
  SvgSetup setup;
  setup.width = options.width;
  setup.height = options.height;
  setup.lineWidth = options.lineWidth();
  setup.dpi = options.dpi;
  setup.description = svgDescription(options);
  return setup;
}

VectorLines vectorLinesOf(const StillOptions &options) {
  return {options.gzipped(), options.mergePairs,
          options.plot ? options.plotEvery : 0, options.paper};
}

using Sinks = std::vector<std::unique_ptr<Sink>>;

// Finishes the sinks, in the order they were made (the film's first, so its
// line comes before the picture's), and collects their errors.
std::vector<std::string> finishAll(Sinks &sinks) {
  std::vector<std::string> errors;
  for (const std::unique_ptr<Sink> &sink : sinks)
    if (std::string error = sink->finish(); !error.empty())
      errors.push_back(std::move(error));
  return errors;
}

// One line for each error; status 1 if there is any.
int report(const std::vector<std::string> &errors) {
  for (const std::string &error : errors)
    fail(environmentFailure, error);
  return errors.empty() ? 0 : environmentFailure;
}

// Why the PNG cannot be made, or empty: a size past what is drawn right, or
// more bytes than the file system it is written to has free. A stream has
// no room to check; its reader takes what comes.
std::string pictureFits(const StillOptions &options,
                        const Destination &picture) {
  if (options.output.empty() || options.vector())
    return {};
  const std::string size = sizeText(options.width, options.height);
  if (options.width > longestSide || options.height > longestSide)
    return "--size " + size + " is larger than the tool draws (" +
           std::to_string(longestSide) + " pixels a side at most)";
  const std::uint64_t bytes =
      pngBytesAtMost(options.width, options.height, options.ticks);
  if (const std::optional<std::uint64_t> free = picture.freeBytes();
      free && bytes > *free)
    return "--size " + size + " makes a PNG of up to " + bytesText(bytes) +
           ", more than the " + bytesText(*free) + " free for " +
           printable(options.output);
  return {};
}

int run(const StillOptions &options) {
  if (!options.output.empty() && !options.film.empty() &&
      sameDestination(options.output, options.film))
    return fail(badUsage, "--output " + printable(options.output) +
                              " and --film " + printable(options.film) +
                              " are the same file");
  Destination picture, film;
  const std::string kind = options.vector() ? "an SVG" : "a PNG";
  if (!options.output.empty())
    if (const std::string error = picture.prepare(options.output, kind);
        !error.empty())
      return fail(badUsage, error);
  if (!options.film.empty())
    if (const std::string error = film.prepare(options.film, "a film");
        !error.empty())
      return fail(badUsage, error);
  if (const std::string error = pictureFits(options, picture); !error.empty())
    return fail(badUsage, error);

  Render render;
  render.width = options.width;
  render.height = options.height;
  render.replay.ticks = options.ticks;
  render.replay.seed = options.seed;
  render.lineWidth = options.lineWidth();
  const std::string size = sizeText(options.width, options.height);

  // Vector lines need no GL: the field alone, unless a film is made too.
  const bool drawn = !options.vector() || !options.film.empty();
  std::optional<EglContext> egl;
  std::optional<Framebuffer> framebuffer;
  Sinks sinks;
  std::optional<Progress> progress;
  const auto tell = [&progress](long done) { (*progress)(done); };
  bool tiled = false;
  if (drawn) {
    egl.emplace(EglPlatform::surfaceless, nullptr,
                EglConfigChoice::firstDesktopGl);
    // Mesa's threads exist now, with the signals held back; from here on
    // only this thread takes them.
    takeSignals();
    if (!egl->ok())
      return fail(environmentFailure, egl->error() + memoryLimitNote());
    framebuffer.emplace(egl->functions(), PixelFormat::rgb8);
    const int maxSize = egl->maxSize();
    const bool whole = options.width <= maxSize && options.height <= maxSize;
    if (!whole && !options.film.empty())
      return fail(badUsage, "a film is drawn whole, and " + size +
                                " is larger than this GL allows (" +
                                std::to_string(maxSize) +
                                " pixels a side at most)");
    if (options.lineWidth() > widestLine())
      return fail(badUsage,
                  "--look draws lines " +
                      std::to_string(int(options.lineWidth())) +
                      " pixels wide here, wider than this GL draws (" +
                      std::to_string(int(widestLine())) + ")");
    tiled = !whole || options.tileWidth;
    if (tiled) {
      Tiling tiling;
      if (const std::string error = planTiles(
              options.width, options.height, options.tileWidth,
              options.tileHeight, maxSize, options.lineWidth(), tiling);
          !error.empty())
        return fail(badUsage, error);
      progress.emplace(options.ticks * tiling.tiles());
      sinks.push_back(std::make_unique<TiledPngSink>(picture, *framebuffer,
                                                     maxSize, render, tiling,
                                                     factsOf(options), tell));
    } else if (!framebuffer->resize(options.width, options.height)) {
      return fail(environmentFailure,
                  "cannot make a " + size + " canvas" + memoryLimitNote());
    }
  } else {
    takeSignals();
  }
  if (!tiled) {
    if (!options.film.empty())
      sinks.push_back(
          std::make_unique<FilmSink>(film, *framebuffer, options.ticks,
                                     options.frameEvery, *options.filmFormat));
    if (options.vector())
      sinks.push_back(std::make_unique<VectorSink>(picture, svgSetupOf(options),
                                                   vectorLinesOf(options)));
    else if (!options.output.empty())
      sinks.push_back(
          std::make_unique<PngSink>(picture, *framebuffer, factsOf(options)));
  }
  // An output that cannot even start ends the run before it renders; the
  // others are let go, leaving nothing in their place.
  for (const std::unique_ptr<Sink> &sink : sinks)
    if (sink->failed())
      return fail(environmentFailure, sink->finish());

  // A sink that fails does not end the render while another can still be
  // written: a failed film leaves the picture to be written, and its line
  // comes after. Once every sink has failed the render stops there.
  struct AllFailed {};
  if (!tiled) {
    progress.emplace(options.ticks);
    render.replay.beforeTick = [&sinks](long tick, const Field &field) {
      for (const std::unique_ptr<Sink> &sink : sinks)
        sink->beforeTick(tick, field);
    };
    render.replay.afterTick = [&](long done) {
      bool anyLeft = false;
      for (const std::unique_ptr<Sink> &sink : sinks) {
        sink->afterTick(done);
        anyLeft = anyLeft || !sink->failed();
      }
      if (!anyLeft)
        throw AllFailed{};
      tell(done);
    };
    try {
      if (drawn)
        renderTicks(render);
      else
        replayTicks(render);
    } catch (const AllFailed &) {
    }
  }
  std::vector<std::string> errors = finishAll(sinks);
  progress.reset(); // the bar's line ends before any error's
  return report(errors);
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
