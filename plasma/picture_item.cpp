#include "plasma/picture_item.h"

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
}

QQuickFramebufferObject::Renderer *PictureItem::createRenderer() const {
  return new PictureRenderer;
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
  // Once ended nothing is armed: at rest the item asks for no frame.
  const int wait = growth_.waitMs(Clock::now());
  if (wait < 0)
    timer_.stop();
  else
    timer_.start(wait);
}

void PictureItem::onTimer() {
  const Clock::time_point now = Clock::now();
  if (growth_.due(now)) {
    growth_.ticked(now);
    emit doneChanged();
    update();
  }
  schedule();
}
