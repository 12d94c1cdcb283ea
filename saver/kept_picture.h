// The saver's picture kept in a framebuffer object of the window's size as
// well as on the window (gl/kept_canvas.h says why), with the framebuffer
// entry points loaded through GLX.
#pragma once

#include <functional>

#include "gl/gl_functions.h"
#include "gl/kept_canvas.h"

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
  void drawOnBoth(const std::function<void()> &draw) { canvas_.draw(draw); }
  // The whole buffer onto the window, flushed out.
  void show() { canvas_.show(); }
  // The same, and waits until it is there.
  void showAndFinish() { canvas_.show(true); }

private:
  GlFunctions gl_;
  bool loaded_ = false;
  KeptCanvas canvas_{gl_};
};
