// What the settings dialog asks of the module (Settings, a singleton): why
// a typed value is refused, empty where it is taken, so the dialog keeps
// the setting as it was and says so rather than change it; and a seed
// drawn from the system's random source, for RandomSeed.
#pragma once

#include <QObject>
#include <QString>

class DialogChecks : public QObject {
  Q_OBJECT

public:
  using QObject::QObject;

  Q_INVOKABLE QString seedRefused(const QString &text) const;
  Q_INVOKABLE QString ticksRefused(const QString &text) const;
  Q_INVOKABLE QString lookRefused(const QString &text) const;
  // 0 where the system's random source cannot be read.
  Q_INVOKABLE qint64 drawSeed() const;
};
