// The wallpaper's page of Plasma's Desktop and Wallpaper settings. Each
// typed value is taken exactly as typed or refused, saying why, with the
// setting left as it was; never changed into another value.
import QtQuick 2.15
import QtQuick.Controls 2.15 as QQC2
import QtQuick.Layouts 1.15
import org.kde.kirigami 2.5 as Kirigami
import org.orbelane.picture 1.0

Kirigami.FormLayout {
    id: root
    twinFormLayouts: parentLayout

    property int cfg_Seed
    property bool cfg_RandomSeed
    property int cfg_DrawnSeed
    property int cfg_Ticks
    property string cfg_Look

    // A field whose text becomes its setting only where `refused` is empty.
    component Checked: ColumnLayout {
        // The setting as text: shown in the field whenever it changes but
        // while the field is being typed in, whose text it would undo.
        property string value
        onValueChanged: if (!field.activeFocus) field.text = value
        Component.onCompleted: field.text = value
        property alias placeholder: field.placeholderText
        property var refusedOf
        property string refused: refusedOf(field.text)
        signal taken(string text)
        QQC2.TextField {
            id: field
            objectName: parent.objectName + "Field"
            // What the field held when the typing began: the setting goes
            // back to it while the text is refused, so an out-of-range
            // number never leaves the part typed before it as the setting.
            property string before
            onActiveFocusChanged: if (activeFocus) before = text
            // Checked here, not by `refused`: its binding may not have
            // seen this edit yet.
            onTextEdited: {
                if (parent.refusedOf(text) === "")
                    parent.taken(text)
                else if (parent.refusedOf(before) === "")
                    parent.taken(before)
            }
        }
        QQC2.Label {
            objectName: parent.objectName + "Refused"
            visible: parent.refused !== ""
            text: parent.refused
            color: Kirigami.Theme.negativeTextColor
            wrapMode: Text.Wrap
            Layout.maximumWidth: Kirigami.Units.gridUnit * 20
        }
    }

    Checked {
        id: seed
        objectName: "seed"
        Kirigami.FormData.label: "Seed:"
        enabled: !randomSeed.checked
        value: String(root.cfg_Seed)
        refusedOf: Settings.seedRefused
        onTaken: root.cfg_Seed = parseInt(text, 10)
    }

    QQC2.CheckBox {
        id: randomSeed
        objectName: "randomSeed"
        text: "Draw a seed each time the wallpaper starts"
        checked: root.cfg_RandomSeed
        onToggled: root.cfg_RandomSeed = checked
    }

    RowLayout {
        visible: randomSeed.checked && root.cfg_DrawnSeed > 0
        QQC2.Label {
            objectName: "drawnSeed"
            text: "Drawn: " + root.cfg_DrawnSeed
        }
        QQC2.Button {
            objectName: "keepSeed"
            text: "Keep this seed"
            onClicked: {
                root.cfg_Seed = root.cfg_DrawnSeed
                root.cfg_RandomSeed = false
            }
        }
    }

    Checked {
        objectName: "ticks"
        Kirigami.FormData.label: "Ticks:"
        value: String(root.cfg_Ticks)
        refusedOf: Settings.ticksRefused
        onTaken: root.cfg_Ticks = parseInt(text, 10)
    }
    QQC2.Label {
        text: "0 grows the picture for ever; N grows it N ticks, then it rests."
        font: Kirigami.Theme.smallFont
    }

    Checked {
        objectName: "look"
        Kirigami.FormData.label: "Look of:"
        placeholder: "WIDTHxHEIGHT, logical, or empty"
        value: root.cfg_Look
        refusedOf: Settings.lookRefused
        onTaken: root.cfg_Look = text
    }
    QQC2.Label {
        text: "Lines as much wider as the screen is larger than this size;\n" +
              "logical: the look of the screen's size before its scale."
        font: Kirigami.Theme.smallFont
    }
}
