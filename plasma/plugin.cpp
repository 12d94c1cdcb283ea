// The QML module org.orbelane.picture: the picture item, for the Plasma
// wallpaper package's main.qml and config.qml.
#include <QQmlEngine>
#include <QQmlExtensionPlugin>

#include "plasma/picture_item.h"

class PicturePlugin : public QQmlExtensionPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

public:
  void registerTypes(const char *uri) override {
    qmlRegisterType<PictureItem>(uri, 1, 0, "Picture");
  }
};

#include "plugin.moc"
