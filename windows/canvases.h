// One full-screen window for each monitor, each with its own OpenGL
// context and a framebuffer object of the monitor's size: the canvas is
// drawn there, as orbelane-still draws it, and copied onto the window, so
// that the window shows the still's very pixels.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "field/circle.h"
#include "gl/framebuffer.h"
#include "gl/gl_functions.h"

class Canvas {
public:
  // A window over `monitor` of the class `windowClass`, not shown yet; its
  // canvas white. error() says what failed, if anything.
  Canvas(const wchar_t *windowClass, const RECT &monitor, int lookWidth,
         int lookHeight);
  // Lets go of the GL context; the window is left to the process's end.
  ~Canvas();
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;

  const std::string &error() const { return error_; }
  HWND window() const { return window_; }

  // The lines of one chord pass onto the canvas.
  void draw(const std::vector<ChordLine> &lines);
  // The canvas onto the window.
  void show();

private:
  void makeCurrent() const;

  std::string error_;
  int width_, height_;
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  HGLRC context_ = nullptr;
  float lineWidth_ = 1.0f;
  GlFunctions gl_;
  // RGB, as orbelane-still's: the same blending to the same bytes.
  std::unique_ptr<Framebuffer> framebuffer_;
};

// The monitors' rectangles on the virtual screen, as Windows lists them.
std::vector<RECT> monitorRectangles();
