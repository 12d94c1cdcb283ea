#include "plasma/picture_renderer.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <GL/gl.h>

#include <memory>
#include <string>
#include <utility>

#include "picture/canvas.h"
#include "picture/look.h"
#include "picture/tick.h"
#include "system/say.h"

namespace {
constexpr const char *program = "orbelane-plasma";
// A slice of catching up: a framebuffer of a new size draws this long at
// most a frame, so the desktop goes on answering while it catches up.
constexpr std::chrono::milliseconds sliceLength{20};
} // namespace

PictureRenderer::PictureRenderer(PictureItem::DrawingState drawing)
    : drawing_(std::move(drawing)) {}

QOpenGLFramebufferObject *
PictureRenderer::createFramebufferObject(const QSize &size) {
  QOpenGLFramebufferObjectFormat format;
  format.setInternalTextureFormat(GL_RGBA8);
  auto fbo = std::make_unique<QOpenGLFramebufferObject>(size, format);
  if (fbo->isValid()) {
    failed_ = false;
    return fbo.release();
  }
  // Said once; a white pixel stretched over the screen is the wallpaper
  // then, until a size that can be had.
  say(program, "cannot make a framebuffer of " + std::to_string(size.width()) +
                   "x" + std::to_string(size.height()) +
                   ": the wallpaper is left white");
  failed_ = true;
  drawing_->store(PictureItem::Drawing::failed);
  return new QOpenGLFramebufferObject(QSize(1, 1), format);
}

void PictureRenderer::synchronize(QQuickFramebufferObject *item) {
  const auto *picture = static_cast<const PictureItem *>(item);
  wanted_ = picture->wanted();
  window_ = item->window();
}

void PictureRenderer::takeState(int width, int height) {
  // Qt Quick leaves its shaders, buffers and tests bound; the core draws
  // with the fixed pipeline and immediate lines.
  QOpenGLFunctions *f = QOpenGLContext::currentContext()->functions();
  f->glUseProgram(0);
  f->glBindBuffer(GL_ARRAY_BUFFER, 0);
  f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  // Qt Quick shows the framebuffer's alpha as premultiplied: it stays
  // opaque, and only the colours take the lines, as on an RGB canvas.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  setUpCanvas();
  projectField(width, height);
  glLineWidth(lineWidth(width, height));
}

float PictureRenderer::lineWidth(int width, int height) const {
  int lookWidth = 0, lookHeight = 0; // one-pixel lines
  if (wanted_.look.kind == TypedLook::Kind::size) {
    lookWidth = wanted_.look.width;
    lookHeight = wanted_.look.height;
  } else if (wanted_.look.kind == TypedLook::Kind::logical) {
    lookWidth = wanted_.logicalWidth;
    lookHeight = wanted_.logicalHeight;
  }
  return canvasLineWidth(width, height, lookWidth, lookHeight, widest_);
}

void PictureRenderer::render() {
  QOpenGLFramebufferObject *fbo = framebufferObject();
  if (failed_) {
    if (fbo != canvas_) {
      canvas_ = fbo;
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      setUpCanvas();
      startCanvas();
      if (window_)
        window_->resetOpenGLState();
    }
    return;
  }
  const int width = fbo->width(), height = fbo->height();
  if (widest_ == 0)
    widest_ = widestLine();
  takeState(width, height);

  if (wanted_.generation != generation_) {
    // A new start: the circles of the first display, on a white canvas.
    generation_ = wanted_.generation;
    field_.replay({.seed = wanted_.seed, .drawn = false});
    played_ = 0;
    canvas_ = nullptr;
  }
  if (fbo != canvas_) {
    canvas_ = fbo;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    startCanvas();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    behind_.reset();
    if (played_ > 0)
      behind_.emplace(wanted_.seed);
  }
  // Every tick done since the last frame, so that a frame skipped loses
  // none; a canvas still catching up is drawn by its own field.
  while (played_ < wanted_.done) {
    if (behind_)
      field_.move();
    else
      playTick(field_);
    ++played_;
  }
  if (behind_) {
    if (behind_->drawUntil(played_, Clock::now() + sliceLength,
                           [](const Field &field) { field.drawChordPass(); }))
      behind_.reset();
    else
      update(); // the next slice in the next frame
  }
  drawing_->store(PictureItem::Drawing::drawn);
  if (window_)
    window_->resetOpenGLState();
}
