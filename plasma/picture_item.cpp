#include "plasma/picture_item.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSocketNotifier>

#include "plasma/picture_renderer.h"
#include "system/say.h"

namespace {
constexpr const char *program = "orbelane-plasma";
} // namespace

PictureItem::PictureItem(QQuickItem *parent) : QQuickFramebufferObject(parent) {
  // The picture as the still draws it: the rows of the framebuffer bottom
  // first, as GL has them.
  setMirrorVertically(true);
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &PictureItem::onTimer);
  // Until the first frame is drawn or refused; never once the picture is
  // known to be on the screen.
  drawingCheck_.setInterval(50);
  connect(&drawingCheck_, &QTimer::timeout, this, &PictureItem::checkDrawing);
  drawingCheck_.start();
  if (power_.fd() >= 0) {
    powerHeard_ =
        std::make_unique<QSocketNotifier>(power_.fd(), QSocketNotifier::Read);
    connect(powerHeard_.get(), &QSocketNotifier::activated, this, [this] {
      power_.heard();
      schedule();
    });
  }
}

PictureItem::~PictureItem() = default;

QQuickFramebufferObject::Renderer *PictureItem::createRenderer() const {
  return new PictureRenderer(drawing_);
}

void PictureItem::setSeed(qint64 seed) {
  if (seed == seed_)
    return;
  std::uint32_t taken = 0;
  if (const std::string refused = takeSeed(std::to_string(seed), taken);
      !refused.empty()) {
    say(program, refused + ": the picture goes on as it was");
    return;
  }
  seed_ = taken;
  emit seedChanged();
  restart();
}

void PictureItem::setTicks(qint64 ticks) {
  if (ticks == ticks_)
    return;
  long taken = 0;
  if (const std::string refused = takeTicks(std::to_string(ticks), taken);
      !refused.empty()) {
    say(program, refused + ": the picture goes on as it was");
    return;
  }
  ticks_ = taken;
  emit ticksChanged();
  restart();
}

void PictureItem::setLook(const QString &look) {
  if (look == look_)
    return;
  if (const std::string refused = takeLook(look.toStdString(), typedLook_);
      !refused.empty()) {
    say(program, refused + ": the picture goes on as it was");
    return;
  }
  look_ = look;
  emit lookChanged();
  restart();
}

PictureItem::Wanted PictureItem::wanted() const {
  Wanted w;
  w.seed = std::uint32_t(seed_);
  w.generation = generation_;
  w.done = growth_.done();
  w.look = typedLook_;
  w.logicalWidth = int(width());
  w.logicalHeight = int(height());
  return w;
}

void PictureItem::componentComplete() {
  QQuickFramebufferObject::componentComplete();
  restart();
}

QSGNode *PictureItem::updatePaintNode(QSGNode *node,
                                      UpdatePaintNodeData *data) {
  const QSGRendererInterface *renderer =
      window() ? window()->rendererInterface() : nullptr;
  if (!renderer || renderer->graphicsApi() != QSGRendererInterface::OpenGL) {
    if (!noGlSaid_)
      say(program, "no OpenGL context to draw in (Qt Quick draws without "
                   "OpenGL here): the wallpaper is left white");
    noGlSaid_ = true;
    drawing_->store(Drawing::failed);
    delete node;
    return nullptr;
  }
  return QQuickFramebufferObject::updatePaintNode(node, data);
}

void PictureItem::checkDrawing() {
  const Drawing now = drawing_->load();
  if (now == Drawing::notYet)
    return;
  const bool drawn = now == Drawing::drawn;
  // Drawn: nothing to look for until the size changes. Refused: looked at
  // now and then, for a size that can be had.
  if (drawn)
    drawingCheck_.stop();
  else
    drawingCheck_.setInterval(1000);
  if (drawn != drawn_) {
    drawn_ = drawn;
    emit drawnChanged();
  }
}

void PictureItem::geometryChanged(const QRectF &now, const QRectF &before) {
  QQuickFramebufferObject::geometryChanged(now, before);
  // A new size is a new framebuffer, which may be refused.
  if (now.size() != before.size()) {
    drawingCheck_.setInterval(50);
    drawingCheck_.start();
  }
}

void PictureItem::restart() {
  if (!isComponentComplete())
    return; // all the settings first, then one start
  ++generation_;
  growth_ = Growth(long(ticks_), Clock::now());
  emit doneChanged();
  update();
  schedule();
}

void PictureItem::schedule() {
  // Once ended, or on battery, nothing is armed: at rest the item asks for
  // no frame.
  const int wait = growth_.waitMs(Clock::now(), power_.onBattery());
  if (wait < 0)
    timer_.stop();
  else
    timer_.start(wait);
}

void PictureItem::onTimer() {
  const Clock::time_point now = Clock::now();
  if (growth_.due(now, power_.onBattery())) {
    growth_.ticked(now);
    emit doneChanged();
    update();
  }
  schedule();
}
