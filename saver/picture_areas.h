// Where in its window the saver draws the picture: the whole window, or on
// the root window one area for each monitor, each with a picture of its own,
// so that monitors of different shapes each show the whole field at their
// own size.
#pragma once

#include <X11/Xlib.h>

#include <vector>

// The part of the window one picture is drawn in.
struct PictureArea {
  int x = 0, y = 0; // lower left corner in GL's window coordinates (y up)
  int width = 0, height = 0;
  float lineWidth = 1.0f;
  bool operator==(const PictureArea &) const = default;
};

// What the areas are drawn with.
struct Look {
  int width = 0, height = 0; // the canvas whose lines are drawn; 0 for none
  float widest = 1.0f;       // the widest line the GL draws
};

// The look's lines on a width x height canvas, as orbelane-still draws
// them, fitted to what the GL draws.
float lineWidthFor(int width, int height, const Look &look);

// One area over the whole width x height drawable.
std::vector<PictureArea> wholeWindow(int width, int height, const Look &look);

// One area for each active monitor (XRandR 1.5) of the root window, or
// the whole window where there are none.
std::vector<PictureArea> monitorAreas(Display *display, Window root, int width,
                                      int height, const Look &look);

// The monitors' changes reach the root window's client as events.
// Returns the RandR event base, or -1 where the server has no RandR 1.5.
int watchMonitors(Display *display, Window root);
