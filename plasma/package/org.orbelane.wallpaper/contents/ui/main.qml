// The wallpaper: the picture on white, one for each screen, with the
// settings Plasma keeps for that desktop.
import QtQuick 2.15
import org.orbelane.picture 1.0

Item {
    id: root

    // White until the picture is on the screen, and where it cannot be
    // drawn; hidden under it, so it costs no drawing of its own.
    Rectangle {
        anchors.fill: parent
        color: "white"
        visible: !picture.drawn
    }

    // With RandomSeed, a seed drawn each time the wallpaper starts or the
    // setting is turned on, kept in DrawnSeed so the settings can show it
    // and keep it.
    property int drawnSeed: 0
    readonly property bool randomSeed: wallpaper.configuration.RandomSeed
    function drawSeed() {
        if (!randomSeed)
            return
        drawnSeed = Settings.drawSeed()
        wallpaper.configuration.DrawnSeed = drawnSeed
    }
    onRandomSeedChanged: drawSeed()
    Component.onCompleted: drawSeed()

    Picture {
        id: picture
        anchors.fill: parent
        seed: wallpaper.configuration.RandomSeed && root.drawnSeed > 0
              ? root.drawnSeed : wallpaper.configuration.Seed
        ticks: wallpaper.configuration.Ticks
        look: wallpaper.configuration.Look
    }
}
