#include "saver/kept_picture.h"

#include <GL/glx.h>

KeptPicture::KeptPicture() {
  // glXGetProcAddress answers for any name; only the extension's presence
  // says the entry points work.
  loaded_ =
      glHasFramebufferObjects() && gl_.load([](const char *name) -> GlProc {
        return glXGetProcAddress(reinterpret_cast<const GLubyte *>(name));
      });
}

bool KeptPicture::resize(int width, int height) {
  if (!loaded_)
    return false;
  active_ = framebuffer_.resize(width, height);
  if (!active_)
    framebuffer_.bindDefault(); // too large here: the window then
  return active_;
}

// Mesa puts a window's front buffer on the screen at a flush only while the
// window is the framebuffer drawn to: the flush comes before the buffer is
// bound again.
void KeptPicture::flushThenBindBuffer(void (*flush)()) {
  flush();
  if (active_)
    framebuffer_.bind();
}

void KeptPicture::show() {
  if (active_)
    framebuffer_.blitToDefault();
  flushThenBindBuffer(glFlush);
}

void KeptPicture::drawOnBoth(const std::function<void()> &draw) {
  draw();
  if (active_) {
    framebuffer_.bindDefault();
    draw();
  }
  flushThenBindBuffer(glFlush);
}

void KeptPicture::showAndFinish() {
  if (active_)
    framebuffer_.blitToDefault();
  flushThenBindBuffer(glFinish);
}
