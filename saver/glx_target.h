// The window the saver draws into, with a GLX context on it: a window it is
// given (a screensaver's, or any named one), the root window, or a window of
// its own: an ordinary one, or a desktop window of the screen's size that
// window managers keep below all others (EWMH). Its own window is the only
// one it creates or destroys.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include <GL/glx.h>

// Whether a memory limit, if there is one, leaves room to draw a picture of
// this size: under less, Mesa would fail inside its calls.
bool fitsMemoryLimit(int width, int height);

class GlxTarget {
public:
  // Draws into `window`, or the root window, or a new window of its own
  // when `window` is empty and `root` is false: a desktop window if
  // `desktop`. On failure, error() says why.
  GlxTarget(std::optional<Window> window, bool root, bool desktop);
  ~GlxTarget();
  GlxTarget(const GlxTarget &) = delete;
  GlxTarget &operator=(const GlxTarget &) = delete;

  bool ok() const { return error_.empty(); }
  const std::string &error() const { return error_; }
  // Whether it failed for want of the window it was given.
  bool windowMissing() const { return windowMissing_; }

  Display *display() const { return display_; }
  Window window() const { return window_; }
  bool ownWindow() const { return own_; }
  bool desktopWindow() const { return desktop_; }
  // A desktop window made the screen's size again after the screen's size
  // changed; its ConfigureNotify follows.
  void fitScreen();
  int width() const { return width_; }
  int height() const { return height_; }
  // The close request a window manager sends to the saver's own window.
  Atom deleteWindow() const { return deleteWindow_; }

private:
  bool adopt(Window window);
  bool create(bool desktop);
  void markDesktop();

  Display *display_ = nullptr;
  Window window_ = 0;
  bool own_ = false;
  bool desktop_ = false;
  Colormap colormap_ = 0;
  GLXContext context_ = nullptr;
  Atom deleteWindow_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::string error_;
  bool windowMissing_ = false;
};
