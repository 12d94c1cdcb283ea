// The saver's picture kept in a framebuffer object of the window's size as
// well as on the window. The window alone cannot keep it: parts of a window
// that another window covered come back blank (the root window's most of
// all), and a picture that rests is not drawn again. Drawn off the window,
// it is also drawn as orbelane-still draws it, pixel for pixel, and that
// copy is what the window shows once the picture rests. Each tick's lines
// are drawn on both rather than copied over: a copy of the whole buffer
// every tick costs llvmpipe several times the lines themselves.
#pragma once

#include <functional>

#include "gl/framebuffer.h"
#include "gl/gl_functions.h"

class KeptPicture {
public:
  // Loads the entry points through GLX; without them, or when a buffer
  // cannot be made, the picture is drawn straight onto the window.
  KeptPicture();

  // A buffer of this size as the target of all drawing, its content not yet
  // drawn; false when the picture goes straight onto the window instead, as
  // it does until this is called.
  bool resize(int width, int height);
  // Draws with `draw` into the buffer and onto the window, and flushes.
  void drawOnBoth(const std::function<void()> &draw);
  // The whole buffer onto the window, flushed out.
  void show();
  // The same, and waits until it is there.
  void showAndFinish();

private:
  // glFlush or glFinish, then the buffer drawn to again.
  void flushThenBindBuffer(void (*flush)());

  GlFunctions gl_;
  bool loaded_ = false;
  bool active_ = false;
  // RGB, as orbelane-still's: the same blending to the same bytes.
  Framebuffer framebuffer_{gl_, PixelFormat::rgb8};
};
