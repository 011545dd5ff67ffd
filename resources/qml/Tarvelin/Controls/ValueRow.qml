import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A label and a value on one line of an indicator's drop-down.
RowLayout {
    property alias label: labelText.text
    property alias value: valueText.text
    spacing: 12
    Layout.fillWidth: true

    // The label keeps its width; a value too long for the line wraps instead of running over it.
    Label { id: labelText; objectName: "valueRowLabel"; Layout.fillWidth: true; Layout.minimumWidth: implicitWidth }
    Label {
        id: valueText
        objectName: "valueRowValue"
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Layout.preferredWidth: implicitWidth
        // A short value ("0 mAh") stays on its line: only a long one wraps.
        Layout.minimumWidth: Math.min(implicitWidth, 200)
    }
}
