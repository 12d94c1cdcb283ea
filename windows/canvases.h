// One full-screen window for each monitor, each with its own OpenGL
// context and a framebuffer object of the monitor's size (or, for the
// preview, one child window over the client area of the window Windows
// gives, and a framebuffer of that size): the canvas is
// drawn there, as orbelane-still draws it, and copied onto the window, so
// that the window shows the still's very pixels once it rests. While it
// grows, each tick's lines are drawn on the window too where its buffer
// keeps them (a single-buffered pixel format): a copy of the whole canvas
// every tick cost llvmpipe under Wine about 60 % of a core at 1920x1080,
// the lines themselves under 10 %.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "field/circle.h"
#include "gl/gl_functions.h"
#include "gl/kept_canvas.h"

class Canvas {
public:
  // A window over `monitor` of the class `windowClass`, not shown yet; its
  // canvas white. error() says what failed, if anything.
  Canvas(const wchar_t *windowClass, const RECT &monitor, int lookWidth,
         int lookHeight);
  // A child window of `parent` over its client area, shown, its canvas
  // white.
  Canvas(const wchar_t *windowClass, HWND parent, int lookWidth,
         int lookHeight);
  // Lets go of the GL context; the window is left to the process's end.
  ~Canvas();
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;

  const std::string &error() const { return error_; }
  HWND window() const { return window_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The canvas made anew at this size, white, its lines weighed for it;
  // false, with error() saying why, if it cannot be.
  bool resize(int width, int height);

  // The lines of one chord pass onto the canvas, and onto the window where
  // it keeps them.
  void draw(const std::vector<ChordLine> &lines);
  // Whether draw() puts the lines on the window as well; if not, the
  // canvas is to be shown after each.
  bool drawsOnWindow() const { return !doubleBuffered_; }
  // The canvas onto the window, all of it there on return.
  void show();

private:
  void makeCurrent() const;
  void setUp();

  std::string error_;
  int width_ = 0, height_ = 0;
  int lookWidth_, lookHeight_;
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  HGLRC context_ = nullptr;
  float lineWidth_ = 1.0f;
  bool doubleBuffered_ = false; // the pixel format Windows gave
  GlFunctions gl_;
  std::unique_ptr<KeptCanvas> kept_;
};

// The monitors' rectangles on the virtual screen, as Windows lists them.
std::vector<RECT> monitorRectangles();
