import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// The page of a setup area that this vehicle type does not support.
Item {
    anchors.fill: parent
    Label {
        anchors.fill: parent
        wrapMode: Text.WordWrap
        text: qsTr("This feature is not currently supported for this vehicle type.")
    }
}
