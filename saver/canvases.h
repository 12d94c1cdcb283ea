// Where in its window the saver draws the picture: the whole window, or on
// the root window one canvas for each monitor, so that monitors of different
// shapes each show the whole field at their own size.
#pragma once

#include <X11/Xlib.h>

#include <vector>

struct Canvas {
  int x = 0, y = 0; // lower left corner in GL's window coordinates (y up)
  int width = 0, height = 0;
  float lineWidth = 1.0f;
  bool operator==(const Canvas &) const = default;
};

// What the canvases are drawn with.
struct Look {
  int width = 0, height = 0; // the canvas whose lines are drawn; 0 for none
  float widest = 1.0f;       // the widest line the GL draws
};

// The look's lines on a width x height canvas, as orbelane-still draws
// them, fitted to what the GL draws.
float lineWidthFor(int width, int height, const Look &look);

// One canvas over the whole width x height drawable.
std::vector<Canvas> wholeWindow(int width, int height, const Look &look);

// One canvas for each active monitor (XRandR 1.5) of the root window, or
// the whole window where there are none.
std::vector<Canvas> monitorCanvases(Display *display, Window root, int width,
                                    int height, const Look &look);

// The monitors' changes reach the root window's client as events.
// Returns the RandR event base, or -1 where the server has no RandR 1.5.
int watchMonitors(Display *display, Window root);
