// The saver's picture kept in a framebuffer object of the window's size as
// well as on the window. The window alone cannot keep it: parts of a window
// that another window covered come back blank (the root window's most of
// all), and a picture that rests is not drawn again. Drawn off the window,
// it is also drawn as orbelane-still draws it, pixel for pixel, and that
// copy is what the window shows once the picture rests. Each tick's lines
// are drawn on both rather than copied over: a copy of the whole buffer
// every tick costs llvmpipe several times the lines themselves.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>

class CanvasBuffer {
public:
  // Loads the entry points; without them, or when a buffer cannot be made,
  // the picture is drawn straight onto the window.
  CanvasBuffer();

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
  void copy();

  PFNGLGENFRAMEBUFFERSPROC genFramebuffers_ = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer_ = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers_ = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer_ = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage_ = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer_ = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus_ = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer_ = nullptr;
  bool loaded_ = false;
  bool active_ = false;
  GLuint framebuffer_ = 0;
  GLuint renderbuffer_ = 0;
  int width_ = 0;
  int height_ = 0;
};
