// The wallpaper: the picture on white, one for each screen, with the
// settings Plasma keeps for that desktop.
import QtQuick 2.15
import org.orbelane.picture 1.0

Rectangle {
    id: root
    // What shows where the picture cannot be drawn.
    color: "white"

    // With RandomSeed, a seed drawn once each time the wallpaper starts,
    // kept in DrawnSeed so the settings can show it.
    property int drawnSeed: 0
    Component.onCompleted: {
        if (wallpaper.configuration.RandomSeed) {
            drawnSeed = picture.drawSeed()
            wallpaper.configuration.DrawnSeed = drawnSeed
        }
    }

    Picture {
        id: picture
        anchors.fill: parent
        seed: wallpaper.configuration.RandomSeed && root.drawnSeed > 0
              ? root.drawnSeed : wallpaper.configuration.Seed
        ticks: wallpaper.configuration.Ticks
        look: wallpaper.configuration.Look
    }
}
