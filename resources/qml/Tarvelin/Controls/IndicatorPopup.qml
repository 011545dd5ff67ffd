import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Tarvelin 1.0

// The drop-down of a tool bar indicator: a titled column of details.
Popup {
    id: popup

    property string title
    default property alias content: column.data

    padding: 12
    // Kept inside the window: a drop-down of an indicator near the right edge moves left.
    margins: 4
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

    background: Rectangle {
        color: Tarvelin.globalPalette.windowShade
        border.color: Tarvelin.globalPalette.windowShadeLight
        radius: 4
    }

    ColumnLayout {
        id: column
        spacing: 6

        Label {
            text: popup.title
            font.bold: true
            visible: popup.title !== ""
        }
    }
}
