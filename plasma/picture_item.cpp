#include "plasma/picture_item.h"

#include <QRegularExpression>

#include <fstream>

#include "field/seed.h"
#include "plasma/picture_renderer.h"
#include "system/say.h"

namespace {
constexpr const char *program = "orbelane-plasma";

// "WxH": both from 1 to 16384 pixels, as the other programs take a look.
bool lookSize(const QString &look, int &width, int &height) {
  static const QRegularExpression size("^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$");
  const QRegularExpressionMatch match = size.match(look);
  if (!match.hasMatch())
    return false;
  width = match.captured(1).toInt();
  height = match.captured(2).toInt();
  return width <= 16384 && height <= 16384;
}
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
  if (seed < qint64(firstSeed) || seed > qint64(lastSeed)) {
    say(program, "a seed of " + std::to_string(seed) +
                     " is refused: a seed is from 1 to 2147483647");
    return;
  }
  seed_ = seed;
  emit seedChanged();
  restart();
}

void PictureItem::setTicks(qint64 ticks) {
  if (ticks == ticks_)
    return;
  if (ticks < 0) {
    say(program, "ticks of " + std::to_string(ticks) +
                     " are refused: ticks are 0 (for ever) or more");
    return;
  }
  ticks_ = ticks;
  emit ticksChanged();
  restart();
}

void PictureItem::setLook(const QString &look) {
  if (look == look_)
    return;
  if (!lookAccepted(look)) {
    say(program, "a look of \"" + look.toStdString() +
                     "\" is refused: a look is WxH, logical or empty");
    return;
  }
  look_ = look;
  emit lookChanged();
  restart();
}

bool PictureItem::lookAccepted(const QString &look) {
  int width = 0, height = 0;
  return look.isEmpty() || look == QLatin1String("logical") ||
         lookSize(look, width, height);
}

qint64 PictureItem::drawSeed() {
  std::ifstream random("/dev/urandom", std::ios::binary);
  const std::optional<std::uint32_t> seed =
      drawSeedFrom([&]() -> std::optional<std::uint32_t> {
        std::uint32_t word = 0;
        if (!random.read(reinterpret_cast<char *>(&word), sizeof word))
          return std::nullopt;
        return word;
      });
  return seed ? qint64(*seed) : 0;
}

PictureItem::Wanted PictureItem::wanted() const {
  Wanted w;
  w.seed = std::uint32_t(seed_);
  w.generation = generation_;
  w.done = growth_.done();
  if (look_ == QLatin1String("logical")) {
    w.lookLogical = true;
    w.logicalWidth = int(width());
    w.logicalHeight = int(height());
  } else {
    lookSize(look_, w.lookWidth, w.lookHeight);
  }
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
