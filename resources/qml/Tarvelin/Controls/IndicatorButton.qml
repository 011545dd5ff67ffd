import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Tarvelin 1.0

// A tool bar indicator: an icon or short text that opens its drop-down when clicked.
Item {
    id: indicator

    property string text
    property color  textColor: Tarvelin.globalPalette.text
    property string iconText
    property color  iconColor: Tarvelin.globalPalette.text
    property Popup  dropDown: null

    implicitWidth: row.implicitWidth + 8
    implicitHeight: parent ? parent.height : 40

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 4

        Label {
            text: indicator.iconText
            color: indicator.iconColor
            font.bold: true
            visible: indicator.iconText !== ""
        }
        Label {
            text: indicator.text
            color: indicator.textColor
            visible: indicator.text !== ""
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (indicator.dropDown) {
                indicator.dropDown.y = indicator.height
                indicator.dropDown.open()
            }
        }
    }
}
