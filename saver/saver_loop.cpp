#include "saver/saver_loop.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <GL/gl.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "field/field.h"
#include "gl/memory_limit.h"
#include "gl/quiet_mesa.h"
#include "gl/renderer_threads.h"
#include "picture/canvas.h"
#include "picture/growth.h"
#include "picture/look.h"
#include "picture/tick.h"
#include "saver/glx_target.h"
#include "saver/kept_picture.h"
#include "saver/picture_areas.h"
#include "system/power_source.h"
#include "system/say.h"
#include "system/stop_signals.h"

namespace {
constexpr const char *program = "orbelane-saver";

// How long a window that went away waits for the stop signal a daemon
// sends as it takes the window (XScreenSaver sends it just after).
constexpr int stopGraceMs = 250;

// Only async-signal-safe calls: the handlers can run inside GL or Xlib.
[[noreturn]] void endWith(const char *line) {
  if (stopComesWithin(stopGraceMs))
    _exit(0);
  sayAndEnd(QuietMesa::programErrors(), line);
}
int onXError(Display *, XErrorEvent *) {
  endWith("orbelane-saver: the window is gone\n");
}
int onXIoError(Display *) {
  endWith("orbelane-saver: lost the connection to the X display\n");
}
int ignoreXError(Display *, XErrorEvent *) { return 0; }

// Once the saver is ending, a display that goes away changes nothing: the
// status is settled and its line, if any, already written.
volatile int endingStatus = 0;
int endQuietly(Display *) { _exit(endingStatus); }

// From here on nothing the X connection does is said or changes `status`.
int letGo(int status) {
  endingStatus = status;
  XSetErrorHandler(ignoreXError);
  XSetIOErrorHandler(endQuietly);
  return status;
}

// How long a stop may take before the saver ends without finishing: a
// display server that stops answering keeps it inside Xlib.
constexpr int stopDeadlineMs = 1000;

enum class Next { keepGoing, quit, windowGone };

// What the events since the last look changed.
struct Changes {
  Next next = Next::keepGoing;
  bool size = false;     // the window's size
  bool monitors = false; // the root window's monitors
  bool exposed = false;  // part of the window to be shown again
};

Changes handleEvents(const GlxTarget &target, int monitorEvents, int &width,
                     int &height) {
  Display *display = target.display();
  Changes changes;
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    if (monitorEvents >= 0 &&
        (event.type == monitorEvents + RRScreenChangeNotify ||
         event.type == monitorEvents + RRNotify)) {
      XRRUpdateConfiguration(&event);
      changes.monitors = true;
      continue;
    }
    if (event.xany.window != target.window())
      continue;
    switch (event.type) {
    case ConfigureNotify:
      if (event.xconfigure.width != width ||
          event.xconfigure.height != height) {
        width = event.xconfigure.width;
        height = event.xconfigure.height;
        changes.size = true;
      }
      break;
    case Expose:
      // Part of the window came back blank; the last of a run of them
      // says so.
      if (event.xexpose.count == 0)
        changes.exposed = true;
      break;
    case DestroyNotify:
      changes.next = Next::windowGone;
      return changes;
    case ClientMessage:
      if (target.ownWindow() &&
          Atom(event.xclient.data.l[0]) == target.deleteWindow()) {
        changes.next = Next::quit;
        return changes;
      }
      break;
    case KeyPress: {
      const KeySym key = XLookupKeysym(&event.xkey, 0);
      if (target.ownWindow() &&
          (key == XK_q || key == XK_Q || key == XK_Escape)) {
        changes.next = Next::quit;
        return changes;
      }
      break;
    }
    default:
      break;
    }
  }
  return changes;
}

// The chord pass on every area, in the kept picture and on the window. Wide
// lines reach past an area's viewport, so each is cut to its own rectangle.
void drawPassOn(const Field &field, KeptPicture &kept,
                const std::vector<PictureArea> &areas) {
  kept.drawOnBoth([&field, &areas] {
    glEnable(GL_SCISSOR_TEST);
    for (const PictureArea &c : areas) {
      glViewport(c.x, c.y, c.width, c.height);
      glScissor(c.x, c.y, c.width, c.height);
      glLineWidth(c.lineWidth);
      field.drawChordPass();
    }
    glDisable(GL_SCISSOR_TEST);
  });
}
} // namespace

int runSaver(const SaverOptions &options) {
  // The signals that stop a screensaver arrive as readable data, so the
  // loop ends between two ticks, never inside GL or Xlib. main() has held
  // them back since it started.
  const int signals = watchStopSignals();
  if (signals < 0) {
    say(program,
        std::string("cannot watch for stop signals: ") + std::strerror(errno));
    return 1;
  }
  endOnStopWithin(stopDeadlineMs);

  // A screensaver is expected to stay light.
  fitToMemoryLimit(1);
  useOneRendererThread();
  // From the first request on, the GLX set-up included, an X error ends the
  // saver in one line (or quietly, when it is being stopped anyway).
  XSetIOErrorHandler(onXIoError);
  XSetErrorHandler(onXError);
  GlxTarget target(options.windowId, options.root, options.desktop);
  if (!target.ok()) {
    if (target.windowMissing() ? stopComesWithin(stopGraceMs) : stopPending())
      return letGo(0);
    say(program, target.error());
    // What the failed set-up left on the connection is not a second fault.
    return letGo(1);
  }

  Display *display = target.display();
  if (target.ownWindow() && options.randomSeed) {
    const std::string title =
        "Orbelane (seed " + std::to_string(options.seed) + ")";
    XStoreName(display, target.window(), title.c_str());
  }
  // On the root window each monitor has a picture of its own, and so on the
  // desktop window, which lies over the whole root window; a window given by
  // a screensaver daemon is on one monitor already.
  const Window root = DefaultRootWindow(display);
  const bool byMonitor = target.window() == root || target.desktopWindow();
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, target.window(), &attributes);
  XSelectInput(display, target.window(),
               attributes.your_event_mask | ExposureMask);
  const int monitorEvents = byMonitor ? watchMonitors(display, root) : -1;

  int width = target.width(), height = target.height();
  // Only a picture that rests is kept off the window: drawing each tick
  // twice costs llvmpipe much more than the window alone (measured in
  // docs/performance.md), and a picture that grows for ever draws over
  // whatever another window left blank anyway.
  KeptPicture kept;
  if (options.ticks)
    kept.resize(width, height);
  setUpCanvas();
  const Look look{options.lookWidth, options.lookHeight, widestLine()};
  const auto areasNow = [&] {
    return byMonitor ? monitorAreas(display, root, width, height, look)
                     : wholeWindow(width, height, look);
  };
  std::vector<PictureArea> areas = areasNow();
  projectField(width, height);
  // The first display: a white canvas, and the circles' first step.
  startCanvas();
  Field field;
  field.replay({.seed = options.seed});
  kept.show();

  Growth growth(options.ticks, Clock::now());
  // A window resized once the picture has grown, catching up with it.
  std::optional<CatchUp> catchUp;
  PowerSource power(options.onBattery);
  pollfd watched[] = {{ConnectionNumber(display), POLLIN, 0},
                      {signals, POLLIN, 0},
                      {power.fd(), POLLIN, 0}};
  int status = 0;
  for (;;) {
    const Changes changes = handleEvents(target, monitorEvents, width, height);
    if (changes.next != Next::keepGoing) {
      if (changes.next == Next::windowGone && !stopComesWithin(stopGraceMs)) {
        say(program, "the window is gone");
        status = 1;
      }
      break;
    }
    if (changes.size && !fitsMemoryLimit(width, height)) {
      say(program, "cannot draw a " + std::to_string(width) + "x" +
                       std::to_string(height) + " picture" + memoryLimitNote());
      status = 1;
      break;
    }
    // The desktop follows the screen's size; drawn again once its own size
    // has changed.
    if (changes.monitors)
      target.fitScreen();
    if (changes.size || changes.monitors) {
      std::vector<PictureArea> now = areasNow();
      if (changes.size || now != areas) {
        areas = std::move(now);
        if (options.ticks)
          kept.resize(width, height);
        resizeCanvas(width, height);
        // The picture of the new size, drawn to the ticks done.
        catchUp.emplace(options.seed);
        kept.show();
      }
    } else if (changes.exposed) {
      kept.show();
    }
    if (!catchUp) {
      if (const int wait = growth.waitMs(Clock::now(), power.onBattery());
          wait != 0) {
        // At rest only the X connection, the stop signals and a change of
        // power source wake the saver.
        const int ready = poll(watched, 3, wait);
        if (ready > 0 && watched[1].revents)
          break; // stopped by a signal
        if (ready > 0 && watched[2].revents)
          power.heard();
        continue;
      }
    } else if (poll(watched, 3, 0) > 0) {
      // Between the slices of catching up, as between ticks.
      if (watched[1].revents)
        break;
      if (watched[2].revents)
        power.heard();
    }
    if (growth.due(Clock::now(), power.onBattery())) {
      // While the window catches up, the picture's circles move on alone.
      if (!catchUp)
        drawPassOn(field, kept, areas);
      field.move();
      growth.ticked(Clock::now());
      // At rest the window shows the kept picture's own pixels, all of them
      // on the screen before the saver sleeps.
      if (growth.ended() && !catchUp)
        kept.showAndFinish();
    }
    if (catchUp &&
        catchUp->drawUntil(
            growth.done(), growth.sliceEnd(Clock::now(), power.onBattery()),
            [&](const Field &f) { drawPassOn(f, kept, areas); })) {
      catchUp.reset();
      if (growth.ended())
        kept.showAndFinish();
    }
  }
  // The window may already be gone; what remains is only to let go of it.
  return letGo(status);
}
