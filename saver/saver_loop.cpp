#include "saver/saver_loop.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <GL/gl.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "field/circle.h"
#include "picture/canvas.h"
#include "picture/tick.h"
#include "saver/glx_target.h"

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The signals that stop a screensaver's display program.
constexpr int stopSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : stopSignalNumbers)
    sigaddset(&set, signal);
  return set;
}

// A screensaver daemon signals its display program and then lets its window
// go: a window lost with a stop signal already waiting is a stop.
bool stopPending() {
  sigset_t pending;
  if (sigpending(&pending) != 0)
    return false;
  for (int signal : stopSignalNumbers)
    if (sigismember(&pending, signal) == 1)
      return true;
  return false;
}

// Only async-signal-safe calls: the handlers can run inside GL or Xlib.
[[noreturn]] void endWith(const char *line) {
  if (stopPending())
    _exit(0);
  const ssize_t written = write(STDERR_FILENO, line, std::strlen(line));
  (void)written;
  _exit(1);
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

enum class Next { keepGoing, quit, windowGone };

Next handleEvents(const GlxTarget &target, int &width, int &height) {
  Display *display = target.display();
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.xany.window != target.window())
      continue;
    switch (event.type) {
    case ConfigureNotify:
      if (event.xconfigure.width != width ||
          event.xconfigure.height != height) {
        width = event.xconfigure.width;
        height = event.xconfigure.height;
        resizeCanvas(width, height);
      }
      break;
    case DestroyNotify:
      return Next::windowGone;
    case ClientMessage:
      if (target.ownWindow() &&
          Atom(event.xclient.data.l[0]) == target.deleteWindow())
        return Next::quit;
      break;
    case KeyPress: {
      const KeySym key = XLookupKeysym(&event.xkey, 0);
      if (target.ownWindow() &&
          (key == XK_q || key == XK_Q || key == XK_Escape))
        return Next::quit;
      break;
    }
    default:
      break;
    }
  }
  return Next::keepGoing;
}
} // namespace

void holdStopSignals() {
  const sigset_t stops = stopSignals();
  sigprocmask(SIG_BLOCK, &stops, nullptr);
}

int runSaver(const SaverOptions &options) {
  // The signals that stop a screensaver arrive as readable data, so the
  // loop ends between two ticks, never inside GL or Xlib. main() has held
  // them back since it started.
  const sigset_t stops = stopSignals();
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  const int signals = signalfd(-1, &stops, SFD_CLOEXEC);
  if (signals < 0) {
    // Left blocked, the stop signals would never end the saver.
    const int why = errno;
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    std::fprintf(stderr, "orbelane-saver: cannot watch for stop signals: %s\n",
                 std::strerror(why));
    return 1;
  }

  // A screensaver is expected to stay light. llvmpipe's rasteriser threads
  // cost more in waking than they save on a few hundred lines a tick (15 %
  // of a core at 1920x1080 against 8 % on one thread, measured); a user's
  // own setting wins.
  setenv("LP_NUM_THREADS", "1", 0);
  // From the first request on, the GLX set-up included, an X error ends the
  // saver in one line (or quietly, when it is being stopped anyway).
  XSetIOErrorHandler(onXIoError);
  XSetErrorHandler(onXError);
  GlxTarget target(options.windowId, options.root);
  if (!target.ok()) {
    if (stopPending())
      return 0;
    std::fprintf(stderr, "orbelane-saver: %s\n", target.error().c_str());
    return 1;
  }

  int width = target.width(), height = target.height();
  setUpCanvas();
  startRandom(options.seed);
  makeCircles();
  projectField(width, height);
  // The first display: a white canvas, and the circles' first step.
  startCanvas();
  moveCircles();
  glFlush();

  auto nextTick = Clock::now() + milliseconds(firstTickDelayMs);
  pollfd watched[] = {{ConnectionNumber(target.display()), POLLIN, 0},
                      {signals, POLLIN, 0}};
  int status = 0;
  for (;;) {
    const Next next = handleEvents(target, width, height);
    if (next != Next::keepGoing) {
      if (next == Next::windowGone && !stopPending()) {
        std::fputs("orbelane-saver: the window is gone\n", stderr);
        status = 1;
      }
      break;
    }
    const auto wait = std::chrono::ceil<milliseconds>(nextTick - Clock::now());
    if (wait.count() > 0) {
      if (poll(watched, 2, int(wait.count())) > 0 && watched[1].revents)
        break; // stopped by a signal
      continue;
    }
    playTick();
    glFlush();
    nextTick = Clock::now() + milliseconds(tickDelayMs);
  }
  // The window may already be gone; what remains is only to let go of it.
  endingStatus = status;
  XSetErrorHandler(ignoreXError);
  XSetIOErrorHandler(endQuietly);
  return status;
}
