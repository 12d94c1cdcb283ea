#include "saver/canvas_buffer.h"

#include <GL/glx.h>

#include <string_view>

namespace {
template <typename T> bool load(T &f, const char *name) {
  f = reinterpret_cast<T>(
      glXGetProcAddress(reinterpret_cast<const GLubyte *>(name)));
  return f != nullptr;
}

bool hasExtension(const char *name) {
  const auto *all = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
  if (!all)
    return false;
  const std::string_view list(all), wanted(name);
  for (std::size_t at = list.find(wanted); at != std::string_view::npos;
       at = list.find(wanted, at + 1)) {
    const std::size_t end = at + wanted.size();
    if ((at == 0 || list[at - 1] == ' ') &&
        (end == list.size() || list[end] == ' '))
      return true;
  }
  return false;
}
} // namespace

CanvasBuffer::CanvasBuffer() {
  // glXGetProcAddress answers for any name; only the extension's presence
  // says the entry points work.
  const auto *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
  const bool core = version && version[0] >= '3' && version[0] <= '9';
  loaded_ = (core || hasExtension("GL_ARB_framebuffer_object")) &&
            load(genFramebuffers_, "glGenFramebuffers") &&
            load(bindFramebuffer_, "glBindFramebuffer") &&
            load(genRenderbuffers_, "glGenRenderbuffers") &&
            load(bindRenderbuffer_, "glBindRenderbuffer") &&
            load(renderbufferStorage_, "glRenderbufferStorage") &&
            load(framebufferRenderbuffer_, "glFramebufferRenderbuffer") &&
            load(checkFramebufferStatus_, "glCheckFramebufferStatus") &&
            load(blitFramebuffer_, "glBlitFramebuffer");
}

bool CanvasBuffer::resize(int width, int height) {
  if (!loaded_)
    return false;
  if (!framebuffer_) {
    genFramebuffers_(1, &framebuffer_);
    genRenderbuffers_(1, &renderbuffer_);
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  // RGB, as orbelane-still's canvas: the same blending to the same bytes.
  bindRenderbuffer_(GL_RENDERBUFFER, renderbuffer_);
  renderbufferStorage_(GL_RENDERBUFFER, GL_RGB8, width, height);
  bindFramebuffer_(GL_FRAMEBUFFER, framebuffer_);
  framebufferRenderbuffer_(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                           GL_RENDERBUFFER, renderbuffer_);
  active_ = glGetError() == GL_NO_ERROR &&
            checkFramebufferStatus_(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!active_)
    bindFramebuffer_(GL_FRAMEBUFFER, 0); // too large here: the window then
  width_ = width;
  height_ = height;
  return active_;
}

void CanvasBuffer::copy() {
  if (!active_)
    return;
  bindFramebuffer_(GL_READ_FRAMEBUFFER, framebuffer_);
  bindFramebuffer_(GL_DRAW_FRAMEBUFFER, 0);
  // The blit is cut by the scissor like any drawing.
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  blitFramebuffer_(0, 0, width_, height_, 0, 0, width_, height_,
                   GL_COLOR_BUFFER_BIT, GL_NEAREST);
  if (scissor)
    glEnable(GL_SCISSOR_TEST);
}

// Mesa puts a window's front buffer on the screen at a flush only while the
// window is the framebuffer drawn to: the flush comes before the canvas is
// bound again.
void CanvasBuffer::show() {
  copy();
  glFlush();
  if (active_)
    bindFramebuffer_(GL_FRAMEBUFFER, framebuffer_);
}

void CanvasBuffer::drawOnBoth(const std::function<void()> &draw) {
  draw();
  if (active_) {
    bindFramebuffer_(GL_FRAMEBUFFER, 0);
    draw();
  }
  glFlush();
  if (active_)
    bindFramebuffer_(GL_FRAMEBUFFER, framebuffer_);
}

void CanvasBuffer::showAndFinish() {
  copy();
  glFinish();
  if (active_)
    bindFramebuffer_(GL_FRAMEBUFFER, framebuffer_);
}
