// The picture as a Qt Quick item, for Plasma's wallpaper: a framebuffer
// object the size of the item in device pixels, drawn by the core on Qt
// Quick's render thread. The item keeps the growth (when each tick falls
// due, when it rests); its renderer keeps the field and the canvas, and
// draws every tick done, so a frame Qt Quick skips loses no chords. On
// battery it rests.
#pragma once

#include <QQuickFramebufferObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>

#include "picture/growth.h"
#include "plasma/typed_settings.h"
#include "system/power_source.h"

class QSocketNotifier;

class PictureItem : public QQuickFramebufferObject {
  Q_OBJECT
  // 1 to 2147483647. A setting outside its range is refused with a line in
  // plasmashell's log, and the picture goes on as it was.
  Q_PROPERTY(qint64 seed READ seed WRITE setSeed NOTIFY seedChanged)
  // Ticks to grow for; 0 grows for as long as it is shown.
  Q_PROPERTY(qint64 ticks READ ticks WRITE setTicks NOTIFY ticksChanged)
  // The lines' look, as the other programs take it: "" (one-pixel lines),
  // "WxH", or "logical" (the look of the screen's size before its scale).
  Q_PROPERTY(QString look READ look WRITE setLook NOTIFY lookChanged)
  Q_PROPERTY(qint64 done READ done NOTIFY doneChanged)
  Q_PROPERTY(bool resting READ resting NOTIFY doneChanged)
  // Whether the picture is on the screen: until then, and where it cannot
  // be drawn, main.qml shows white instead (a white rectangle drawn under
  // the picture on every frame would cost a sixth of a core at 1920x1080).
  Q_PROPERTY(bool drawn READ drawn NOTIFY drawnChanged)

public:
  explicit PictureItem(QQuickItem *parent = nullptr);
  ~PictureItem() override;
  Renderer *createRenderer() const override;

  qint64 seed() const { return seed_; }
  void setSeed(qint64 seed);
  qint64 ticks() const { return ticks_; }
  void setTicks(qint64 ticks);
  QString look() const { return look_; }
  void setLook(const QString &look);
  qint64 done() const { return growth_.done(); }
  bool drawn() const { return drawn_; }

  // How the render thread's drawing went, for the item to read on its own
  // thread.
  enum class Drawing { notYet, drawn, failed };
  using DrawingState = std::shared_ptr<std::atomic<Drawing>>;
  bool resting() const { return growth_.ended(); }

  // What the renderer copies of the item between two frames.
  struct Wanted {
    std::uint32_t seed = 1;
    long generation = 0; // counts the restarts of the picture
    long done = 0;
    TypedLook look;
    int logicalWidth = 0, logicalHeight = 0; // the item's, before its scale
  };
  Wanted wanted() const;

signals:
  void seedChanged();
  void ticksChanged();
  void lookChanged();
  void doneChanged();
  void drawnChanged();

protected:
  void componentComplete() override;
  // Nothing where Qt Quick draws without OpenGL, said once: the white
  // behind the item is the wallpaper then.
  QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;
  void geometryChanged(const QRectF &now, const QRectF &before) override;

private:
  // A changed setting: the picture from its first display again.
  void restart();
  void schedule();
  void onTimer();
  // Takes up what the render thread said of its drawing.
  void checkDrawing();

  bool noGlSaid_ = false;
  DrawingState drawing_ =
      std::make_shared<std::atomic<Drawing>>(Drawing::notYet);
  bool drawn_ = false;
  QTimer drawingCheck_;
  qint64 seed_ = 1;
  qint64 ticks_ = 0;
  QString look_;
  TypedLook typedLook_;
  long generation_ = 0;
  Growth growth_{0, Clock::now()};
  QTimer timer_;
  // On battery the picture rests, as the saver's and the layer-shell
  // wallpaper's do, until mains power returns.
  PowerSource power_{OnBattery::rest};
  std::unique_ptr<QSocketNotifier> powerHeard_;
};
