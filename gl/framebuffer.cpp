#include "gl/framebuffer.h"

#include <algorithm>
#include <cstring>

#include "gl/gl_functions.h"

#ifndef GL_PACK_INVERT_MESA
#define GL_PACK_INVERT_MESA 0x8758
#endif

namespace {
// GL reads bottom up; images hold their top row first.
void turnOver(std::vector<std::uint8_t> &rows, std::size_t row, int height) {
  for (int y = 0; y < height / 2; ++y)
    std::swap_ranges(rows.begin() + row * y, rows.begin() + row * (y + 1),
                     rows.begin() + row * (height - 1 - y));
}
} // namespace

Framebuffer::Framebuffer(const GlFunctions &gl, PixelFormat format)
    : gl_(gl), format_(format) {}

Framebuffer::~Framebuffer() {
  if (framebuffer_) {
    gl_.deleteFramebuffers(1, &framebuffer_);
    gl_.deleteRenderbuffers(1, &renderbuffer_);
  }
}

bool Framebuffer::resize(int width, int height) {
  width_ = 0;
  height_ = 0;
  if (width < 1 || height < 1)
    return false;
  if (!framebuffer_) {
    gl_.genFramebuffers(1, &framebuffer_);
    gl_.genRenderbuffers(1, &renderbuffer_);
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  gl_.bindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
  gl_.renderbufferStorage(GL_RENDERBUFFER,
                          format_ == PixelFormat::rgba8 ? GL_RGBA8 : GL_RGB8,
                          width, height);
  gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                              GL_RENDERBUFFER, renderbuffer_);
  if (glGetError() != GL_NO_ERROR ||
      gl_.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    return false;
  width_ = width;
  height_ = height;
  return true;
}

void Framebuffer::bind() const {
  gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

void Framebuffer::bindWithViewport() const {
  bind();
  glViewport(0, 0, width_, height_);
}

void Framebuffer::bindDefault() const {
  gl_.bindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Framebuffer::blitToDefault() const {
  gl_.bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  gl_.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The blit is cut by the scissor like any drawing.
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  gl_.blitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
  if (scissor)
    glEnable(GL_SCISSOR_TEST);
}

std::vector<std::uint8_t> Framebuffer::readRgb() const {
  const std::size_t row = std::size_t(width_) * 3;
  std::vector<std::uint8_t> rgb(row * height_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  turnOver(rgb, row, height_);
  return rgb;
}

void Framebuffer::readGreyBottomUp(std::uint8_t *rows) const {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RED, GL_UNSIGNED_BYTE, rows);
}

std::vector<std::uint8_t> Framebuffer::readGrey() const {
  const std::size_t row = std::size_t(width_);
  std::vector<std::uint8_t> grey(row * height_);
  readGreyBottomUp(grey.data());
  turnOver(grey, row, height_);
  return grey;
}

void Framebuffer::readGreyAsXrgb(std::uint8_t *xrgb, int stride, int x, int y,
                                 int width, int height) const {
  // XRGB8888 in memory is B, G, R, X: GL's BGRA bytes. But of a grey pixel
  // (every pixel of the picture), red equal to blue, the framebuffer's own
  // RGBA bytes are the same bytes, and Mesa copies them without swizzling
  // each pixel. A compositor given XBGR8888 instead would swizzle every
  // frame itself, at a higher cost still (both measured in
  // docs/performance.md).
  const int glY = height_ - y - height; // GL counts rows up
  std::uint8_t *first =
      xrgb + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 4;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (gl_.packInvert) {
    glPixelStorei(GL_PACK_ROW_LENGTH, stride / 4);
    glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
    glReadPixels(x, glY, width, height, GL_RGBA, GL_UNSIGNED_BYTE, first);
    glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return;
  }
  const std::size_t row = std::size_t(width) * 4;
  std::vector<std::uint8_t> bottomUp(row * std::size_t(height));
  glReadPixels(x, glY, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
               bottomUp.data());
  for (int r = 0; r < height; ++r)
    std::memcpy(first + std::size_t(r) * std::size_t(stride),
                bottomUp.data() + std::size_t(height - 1 - r) * row, row);
}
