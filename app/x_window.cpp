#include "app/x_window.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>

#include "system/say.h"

namespace {
// Only async-signal-safe calls from here on: both handlers can run in the
// middle of a GL or Xlib call, with their locks held.
[[noreturn]] void endWith(const char *line) { sayAndEnd(STDERR_FILENO, line); }

// Any X error means the window or its drawable has gone from under the
// program (another client destroyed it); Xlib's own handler would exit too.
int onXError(Display *, XErrorEvent *) {
  endWith("orbelane: the window is gone\n");
}

int onXIoError(Display *) {
  endWith("orbelane: lost the connection to the X display\n");
}
} // namespace

void nameWindowClass() {
  Display *display = glXGetCurrentDisplay();
  const GLXDrawable window = glXGetCurrentDrawable();
  if (!display || !window)
    return;
  char name[] = "orbelane";
  char wmClass[] = "Orbelane";
  XClassHint hint{name, wmClass};
  XSetClassHint(display, window, &hint);
}

void endOnLostDisplay() {
  XSetErrorHandler(onXError);
  XSetIOErrorHandler(onXIoError);
}
