#include "gl/kept_canvas.h"

#include <GL/gl.h>

KeptCanvas::KeptCanvas(const GlFunctions &gl)
    : framebuffer_(gl, PixelFormat::rgb8) {} // RGB, as orbelane-still's

bool KeptCanvas::resize(int width, int height) {
  kept_ = framebuffer_.resize(width, height);
  if (!kept_)
    framebuffer_.bindDefault();
  return kept_;
}

// Mesa puts a window's front buffer on the screen at a flush only while the
// window is the framebuffer drawn to: the flush comes before the kept
// canvas is bound again.
void KeptCanvas::draw(const std::function<void()> &draw, bool alsoOnWindow) {
  draw();
  if (!kept_) {
    glFlush();
    return;
  }
  if (!alsoOnWindow)
    return;
  framebuffer_.bindDefault();
  draw();
  glFlush();
  framebuffer_.bind();
}

void KeptCanvas::show(bool finish, const std::function<void()> &present) {
  if (kept_)
    framebuffer_.blitToDefault();
  if (present)
    present();
  if (finish)
    glFinish();
  else
    glFlush();
  if (kept_)
    framebuffer_.bind();
}
