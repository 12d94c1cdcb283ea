#include "wallpaper/wallpaper_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <GL/gl.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cli/power_source.h"
#include "cli/stop_signals.h"
#include "field/circle.h"
#include "field/replay.h"
#include "gl/egl_context.h"
#include "gl/framebuffer.h"
#include "gl/renderer_threads.h"
#include "picture/canvas.h"
#include "picture/tick.h"
#include "wallpaper/layer_outputs.h"

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int fail(const std::string &message) {
  std::fprintf(stderr, "orbelane-wallpaper: %s\n", message.c_str());
  return 1;
}

class Wallpaper {
public:
  Wallpaper(LayerOutputs &desktop, const WallpaperOptions &options)
      : desktop_(desktop), options_(options) {}

  // Canvases for the outputs configured so far, the circles, and the first
  // display.
  void begin() {
    replayField({.seed = options_.seed});
    begun_ = true;
  }

  // A configure: a canvas of the new size, wiped to white; the same size
  // again keeps the picture.
  void sized(OutputSurface &o) {
    // RGBA, not RGB: Mesa reads RGBA storage out with a copy. The picture's
    // colours are blended by the source's alpha alone, so they come out the
    // same; the alpha channel is never shown.
    if (!o.canvas)
      o.canvas = std::make_unique<Framebuffer>(desktop_.gl->functions(),
                                               PixelFormat::rgba8);
    if (o.canvas->width() == o.width && o.canvas->height() == o.height)
      return;
    if (o.width > desktop_.gl->maxSize() || o.height > desktop_.gl->maxSize() ||
        !o.canvas->resize(o.width, o.height)) {
      error_ = "cannot make a canvas of " + std::to_string(o.width) + "x" +
               std::to_string(o.height) + " here";
      return;
    }
    projectField(o.width, o.height);
    if (resting())
      replay(*o.canvas);
    else
      resizeCanvas(o.width, o.height);
    if (o.presenter)
      o.presenter->changedAll();
  }

  // The chords on every canvas, then every circle one step.
  void tick() {
    chords_.clear();
    chordsOfPass(chords_);
    for (OutputSurface &o : desktop_.outputs) {
      if (!o.canvas || o.canvas->empty())
        continue;
      o.canvas->bindWithViewport();
      drawChordPass();
      if (o.presenter) {
        TileMask tiles(o.canvas->width(), o.canvas->height());
        tiles.markChords(chords_);
        o.presenter->changed(tiles);
      }
      o.dirty = true;
    }
    moveCircles();
    glFlush();
    ++ticks_;
  }

  bool resting() const {
    return begun_ && options_.ticks > 0 && ticks_ >= options_.ticks;
  }
  const std::string &error() const { return error_; }

private:
  // A canvas made once the picture has stopped growing gets the whole
  // picture, played again from the start, rather than an empty white one.
  void replay(const Framebuffer &canvas) {
    canvas.bindWithViewport();
    startCanvas();
    replayField({.seed = options_.seed, .ticks = options_.ticks});
    glFlush();
  }

  LayerOutputs &desktop_;
  const WallpaperOptions &options_;
  std::vector<ChordLine> chords_; // this tick's, kept for its storage
  bool begun_ = false;
  long ticks_ = 0;
  std::string error_;
};
} // namespace

int runWallpaper(const WallpaperOptions &options) {
  // Stop signals arrive as readable data, so the loop ends between two
  // ticks, never inside GL or Wayland's library.
  const int signals = watchStopSignals();
  if (signals < 0)
    return fail("cannot watch for stop signals");

  useOneRendererThread();
  LayerOutputs desktop;
  if (!desktop.ok())
    return fail(desktop.error);
  desktop.gl = std::make_unique<EglContext>(
      EglPlatform::wayland, desktop.display, EglConfigChoice::exactRgb888);
  if (!desktop.gl->ok())
    return fail(desktop.gl->error());
  setUpCanvas();

  Wallpaper wallpaper(desktop, options);
  desktop.start(options.layer, [&](OutputSurface &o) { wallpaper.sized(o); });
  // The outputs there are now are configured before the first tick, so
  // each canvas grows from the first display on.
  if (wl_display_roundtrip(desktop.display) < 0 && !stopPending())
    return fail("lost the connection to the Wayland compositor");
  wallpaper.begin();

  wl_display *display = desktop.display;
  PowerSource power(options.onBattery);
  auto nextTick = Clock::now() + milliseconds(firstTickDelayMs);
  for (;;) {
    if (wl_display_dispatch_pending(display) < 0)
      break;
    if (!wallpaper.error().empty())
      return fail(wallpaper.error());
    desktop.present();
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
    const bool growing = !wallpaper.resting() && !power.onBattery();
    // At rest nothing wakes the wallpaper but its display, the stop signals
    // and a change of power source.
    int timeout = -1;
    if (growing) {
      const auto wait =
          std::chrono::ceil<milliseconds>(nextTick - Clock::now());
      timeout = int(std::max<long>(0, long(wait.count())));
    }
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
    if (growing && !power.onBattery() && Clock::now() >= nextTick) {
      wallpaper.tick();
      nextTick = Clock::now() + milliseconds(tickDelayMs);
    }
  }
  if (stopPending())
    return 0;
  return fail("lost the connection to the Wayland compositor");
}
