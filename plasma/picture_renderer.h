// What draws the picture item's framebuffer object on Qt Quick's render
// thread: a field replayed to the ticks done, its chords drawn onto the
// framebuffer, and a framebuffer of a new size caught up with the ticks
// done a slice at a time, as the layer-shell wallpaper's outputs are.
#pragma once

#include <QQuickFramebufferObject>

#include <memory>
#include <optional>

#include "field/field.h"
#include "picture/growth.h"
#include "plasma/picture_item.h"

class QOpenGLFramebufferObject;

class PictureRenderer : public QQuickFramebufferObject::Renderer {
public:
  // Tells `drawing` whether a frame was drawn or the framebuffer refused.
  explicit PictureRenderer(PictureItem::DrawingState drawing);

  QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override;
  void synchronize(QQuickFramebufferObject *item) override;
  void render() override;

private:
  // Qt Quick's GL state made the fixed pipeline's the core draws with.
  void takeState(int width, int height);
  float lineWidth(int width, int height) const;

  PictureItem::Wanted wanted_;
  long generation_ = -1;
  Field field_;
  long played_ = 0;
  // The framebuffer the canvas is on; another one (a new size) starts a
  // canvas of its own, caught up from the first display.
  const QOpenGLFramebufferObject *canvas_ = nullptr;
  std::optional<CatchUp> behind_;
  float widest_ = 0;
  bool failed_ = false;
  QQuickWindow *window_ = nullptr;
  PictureItem::DrawingState drawing_;
};
