// A picture kept in a framebuffer object beside the window that shows it.
// The window alone cannot keep it: parts of a window that another window
// covered come back blank (the root window's most of all), and a picture
// that rests is not drawn again. Drawn off the window, it is also drawn as
// orbelane-still draws it, pixel for pixel, and that copy is what the window
// shows once the picture rests. Each tick's lines go onto both where the
// window keeps what is drawn on it (a single-buffered one): a copy of the
// whole buffer every tick costs llvmpipe several times the lines themselves.
#pragma once

#include <functional>

#include "gl/framebuffer.h"

struct GlFunctions;

class KeptCanvas {
public:
  // `gl` outlives it, loaded for the context current whenever it is used.
  explicit KeptCanvas(const GlFunctions &gl);

  // Storage for width x height pixels, bound, its content not yet drawn;
  // false, with nothing kept and the window drawn to instead, when GL
  // refuses the size.
  bool resize(int width, int height);
  bool kept() const { return kept_; }

  // Draws with `draw` into the kept canvas and, with `alsoOnWindow`, onto
  // the window, flushed out there; with nothing kept, onto the window.
  void draw(const std::function<void()> &draw, bool alsoOnWindow = true);
  // The whole kept canvas onto the window, then `present` where the window
  // has buffers to swap, then flushed, or finished: all of it on the screen
  // on return.
  void show(bool finish = false, const std::function<void()> &present = {});

private:
  Framebuffer framebuffer_;
  bool kept_ = false;
};
