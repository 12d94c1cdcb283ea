#include "wallpaper/wallpaper_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "field/field.h"
#include "gl/egl_context.h"
#include "gl/framebuffer.h"
#include "gl/memory_limit.h"
#include "gl/quiet_mesa.h"
#include "gl/renderer_threads.h"
#include "picture/canvas.h"
#include "picture/growth.h"
#include "picture/look.h"
#include "picture/tick.h"
#include "system/power_source.h"
#include "system/say.h"
#include "system/stop_signals.h"
#include "wallpaper/layer_outputs.h"

namespace {
// How long a stop signal may wait for a compositor that does not answer.
constexpr int stopDeadlineMs = 1000;

// The address space a canvas of this size costs: the RGBA canvas and three
// XRGB buffers, and room for Mesa's work on it (which fails by crashing
// where room runs out: measured at 1920x1080 and 3840x2160, it needs less
// than half of this).
constexpr long rendererMargin = 32L << 20;
long bytesToShow(int width, int height) { return 16L * width * height; }
// The least address space the wallpaper starts in.
constexpr long leastAddressSpace = 260L << 20;

int fail(const std::string &message) {
  say("orbelane-wallpaper", message);
  return 1;
}

class Wallpaper {
public:
  Wallpaper(LayerOutputs &desktop, const WallpaperOptions &options)
      : desktop_(desktop), options_(options) {}

  // The circles of each picture at the first display, for the canvases
  // configured so far and all to come; the first tick falls due the first
  // tick delay after `now`.
  void begin(Clock::time_point now) {
    std::vector<std::uint32_t> seeds{options_.seed};
    for (const OutputChoice &choice : options_.outputs)
      seeds.push_back(options_.seedOf(choice.name));
    for (const std::uint32_t seed : seeds) {
      if (pictureOf(seed))
        continue;
      pictures_.emplace_back();
      pictures_.back().field.replay({.seed = seed});
    }
    growth_ = Growth(options_.ticks, now);
    begun_ = true;
  }

  // A configure: a canvas of the new size, which then catches up with the
  // ticks done so far, so that it grows on with the others and rests on the
  // same picture as the still of its size; the same size again keeps the
  // picture.
  void sized(OutputSurface &o) {
    if (!o.problem.empty())
      return; // this size has been tried
    // RGBA, not RGB: Mesa reads RGBA storage out with a copy. The picture's
    // colours are blended by the source's alpha alone, so they come out the
    // same; the alpha channel is never shown.
    if (!o.canvas)
      o.canvas = std::make_unique<Framebuffer>(desktop_.gl->functions(),
                                               PixelFormat::rgba8);
    if (o.canvas->width() == o.width && o.canvas->height() == o.height)
      return;
    const std::string size =
        std::to_string(o.width) + "x" + std::to_string(o.height);
    const int most = desktop_.gl->maxSize();
    if (o.width > most || o.height > most)
      o.problem = "an output of " + size + " is larger than the " +
                  std::to_string(most) + " pixels a side a canvas can have";
    // A canvas resized gives its room to its new size.
    else if (!addressSpaceLeftFor(
                 std::max(0L, bytesToShow(o.width, o.height) -
                                  bytesToShow(o.canvas->width(),
                                              o.canvas->height())) +
                 rendererMargin))
      o.problem = "no room for a canvas of " + size + memoryLimitNote();
    else if (!o.canvas->resize(o.width, o.height))
      o.problem = "cannot make a canvas of " + size + memoryLimitNote();
    if (!o.problem.empty()) {
      o.presenter.reset();
      o.canvas.reset();
      o.behind.reset();
      return;
    }
    o.canvas->bindWithViewport();
    projectField(o.width, o.height);
    startCanvas();
    o.behind.emplace(options_.seedOf(o.outputName));
    catchUp(o, Clock::now());
  }

  // Every canvas behind the others draws its next ticks until `until`, or
  // until it has caught up. Played between the ticks of the others, a long
  // picture (thousands of ticks take seconds) leaves them growing and a
  // stop signal heard.
  void catchUp(Clock::time_point until) {
    for (OutputSurface &o : desktop_.outputs)
      if (o.behind)
        catchUp(o, until);
  }
  bool catchingUp() const {
    return std::any_of(desktop_.outputs.begin(), desktop_.outputs.end(),
                       [](const OutputSurface &o) { return bool(o.behind); });
  }

  // Each picture's chords on its canvases, then its circles one step. Every
  // picture moves on, shown or not, so that an output that comes later
  // replays it to the tick of the others.
  void tick() {
    for (Picture &picture : pictures_) {
      picture.chords.clear();
      bool computed = false;
      for (OutputSurface &o : desktop_.outputs) {
        if (!o.canvas || o.canvas->empty() || o.behind ||
            options_.seedOf(o.outputName) != picture.field.seed())
          continue;
        if (!computed)
          picture.field.chordsOfPass(picture.chords);
        computed = true;
        o.canvas->bindWithViewport();
        const float width = lineWidthOf(o);
        glLineWidth(width);
        drawChordLines(picture.chords);
        if (o.presenter) {
          TileMask tiles(o.canvas->width(), o.canvas->height());
          tiles.markChords(picture.chords, width);
          o.presenter->changed(tiles);
        }
        o.dirty = true;
      }
      picture.field.move();
    }
    glFlush();
    growth_.ticked(Clock::now());
  }

  const Growth &growth() const { return growth_; }
  bool resting() const { return begun_ && growth_.ended(); }

private:
  // At least a tick on each call, so that it ends however busy the machine.
  void catchUp(OutputSurface &o, Clock::time_point until) {
    o.canvas->bindWithViewport();
    glLineWidth(lineWidthOf(o));
    if (o.behind->drawUntil(growth_.done(), until,
                            [](const Field &field) { field.drawChordPass(); }))
      o.behind.reset();
    if (o.presenter)
      o.presenter->changedAll();
    o.dirty = true;
  }

  // One picture: its field, and this tick's chords (kept for their
  // storage).
  struct Picture {
    Field field;
    std::vector<ChordLine> chords;
  };

  Picture *pictureOf(std::uint32_t seed) {
    for (Picture &picture : pictures_)
      if (picture.field.seed() == seed)
        return &picture;
    return nullptr;
  }

  // The lines' width on this output's canvas, for the look asked for.
  float lineWidthOf(const OutputSurface &o) const {
    int lookWidth = 0, lookHeight = 0; // no look: one-pixel lines
    if (options_.look == LookOf::size) {
      lookWidth = options_.lookWidth;
      lookHeight = options_.lookHeight;
    } else if (options_.look == LookOf::logical) {
      lookWidth = o.surfaceWidth;
      lookHeight = o.surfaceHeight;
    }
    return canvasLineWidth(o.width, o.height, lookWidth, lookHeight, widest_);
  }

  LayerOutputs &desktop_;
  const WallpaperOptions &options_;
  const float widest_ = widestLine();
  std::vector<Picture> pictures_;
  bool begun_ = false;
  Growth growth_{0, Clock::now()};
};

// An output that cannot be drawn on is said once, and the others go on;
// false, after its line, when none is left to draw on.
bool sayProblems(LayerOutputs &desktop) {
  const bool anyDrawable =
      std::any_of(desktop.outputs.begin(), desktop.outputs.end(),
                  [](const OutputSurface &o) { return o.drawable(); });
  for (OutputSurface &o : desktop.outputs) {
    if (o.problem.empty() || o.problemSaid)
      continue;
    if (!anyDrawable) {
      fail(o.problem);
      return false;
    }
    fail(o.problem + ": that output is left out, the others go on");
    o.problemSaid = true;
  }
  return true;
}
} // namespace

int runWallpaper(const WallpaperOptions &options) {
  // Under a limit too small for the libraries and a context, refused before
  // either is made: making them there fails inside Mesa's or GLib's own
  // code, by a crash (seen from 218 to 248 MB, in 2 MB steps at 1024x768
  // and 1920x1080; a 1024x768 canvas is drawn from 274 MB).
  if (const long limit = memoryLimitBytes();
      limit >= 0 && limit < leastAddressSpace)
    return fail("cannot start under a memory limit of " +
                std::to_string(limit >> 20) + " MB (it needs " +
                std::to_string(leastAddressSpace >> 20) + " MB at least)");
  // Stop signals arrive as readable data, so the loop ends between two
  // ticks, never inside GL or Wayland's library.
  const int signals = watchStopSignals();
  if (signals < 0)
    return fail("cannot watch for stop signals");
  // Where the compositor stops answering inside a call of Mesa's (making
  // the context waits for it), a stop still ends the wallpaper.
  endOnStopWithin(stopDeadlineMs);

  useOneRendererThread();
  LayerOutputs desktop(signals);
  if (desktop.stopped)
    return 0;
  if (!desktop.ok())
    return fail(desktop.error);
  {
    const QuietMesa quiet; // its loader's lines; the wallpaper says it in one
    desktop.gl = std::make_unique<EglContext>(
        EglPlatform::wayland, desktop.display, EglConfigChoice::exactRgb888);
  }
  if (!desktop.gl->ok())
    return stopPending() ? 0 : fail(desktop.gl->error() + memoryLimitNote());
  setUpCanvas();

  Wallpaper wallpaper(desktop, options);
  std::vector<std::string> only;
  for (const OutputChoice &choice : options.outputs)
    only.push_back(choice.name);
  desktop.start(options.layer, std::move(only),
                [&](OutputSurface &o) { wallpaper.sized(o); });
  // The outputs there are now are configured before the first tick, so
  // each canvas grows from the first display on.
  switch (desktop.roundTrip()) {
  case RoundTrip::answered:
    break;
  case RoundTrip::stopped:
    return 0;
  case RoundTrip::lost:
    return stopPending() ? 0 : fail(desktop.lostConnection());
  }
  wallpaper.begin(Clock::now());

  wl_display *display = desktop.display;
  PowerSource power(options.onBattery);
  std::string waitingSaid;
  for (;;) {
    if (wl_display_dispatch_pending(display) < 0)
      break;
    desktop.present();
    if (!sayProblems(desktop))
      return 1;
    // An output asked for by name and not there is waited for: said once,
    // and again whenever the outputs there are change.
    if (std::string line = desktop.waitingLine(); line != waitingSaid) {
      if (!line.empty())
        say("orbelane-wallpaper", line);
      waitingSaid = std::move(line);
    }
    if (wl_display_prepare_read(display) != 0)
      continue;
    pollfd watched[] = {{wl_display_get_fd(display), POLLIN, 0},
                        {signals, POLLIN, 0},
                        {power.fd(), POLLIN, 0}};
    if (wl_display_flush(display) < 0) {
      if (errno != EAGAIN) {
        wl_display_cancel_read(display);
        break;
      }
      watched[0].events |= POLLOUT; // the socket is full: wait for room
    }
    // At rest nothing wakes the wallpaper but its display, the stop signals
    // and a change of power source.
    const int timeout =
        wallpaper.catchingUp()
            ? 0
            : wallpaper.growth().waitMs(Clock::now(), power.onBattery());
    const int ready = poll(watched, 3, timeout);
    if (ready > 0 && watched[0].revents) {
      if (wl_display_read_events(display) < 0)
        break;
    } else {
      wl_display_cancel_read(display);
    }
    if (ready > 0 && watched[1].revents)
      return 0; // stopped by a signal
    if (ready > 0 && watched[2].revents)
      power.heard();
    if (wallpaper.growth().due(Clock::now(), power.onBattery()))
      wallpaper.tick();
    // A slice of catching up, ending before the next tick is due.
    wallpaper.catchUp(
        wallpaper.growth().sliceEnd(Clock::now(), power.onBattery()));
  }
  if (stopPending())
    return 0;
  return fail(desktop.lostConnection());
}
