import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A label and a value on one line of an indicator's drop-down.
RowLayout {
    property alias label: labelText.text
    property alias value: valueText.text
    spacing: 12
    Layout.fillWidth: true

    Label { id: labelText; Layout.fillWidth: true }
    Label { id: valueText; horizontalAlignment: Text.AlignRight }
}
