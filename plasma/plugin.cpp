// The QML module org.orbelane.picture: the picture item for the Plasma
// wallpaper package's main.qml, and the checks its config.qml asks for.
#include <QQmlEngine>
#include <QQmlExtensionPlugin>

#include "plasma/dialog_checks.h"
#include "plasma/picture_item.h"

class PicturePlugin : public QQmlExtensionPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

public:
  void registerTypes(const char *uri) override {
    qmlRegisterType<PictureItem>(uri, 1, 0, "Picture");
    qmlRegisterSingletonType<DialogChecks>(
        uri, 1, 0, "Settings", [](QQmlEngine *, QJSEngine *) -> QObject * {
          return new DialogChecks;
        });
  }
};

#include "plugin.moc"
