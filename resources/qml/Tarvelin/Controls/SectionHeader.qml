import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Tarvelin 1.0

// A titled separator between groups of settings.
ColumnLayout {
    property alias text: label.text
    spacing: 2
    Layout.fillWidth: true

    Label {
        id: label
        font.bold: true
        Layout.topMargin: 8
    }
    Rectangle {
        Layout.fillWidth: true
        height: 1
        color: Tarvelin.globalPalette.windowShadeLight
    }
}
