import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin.Controls 1.0

// The PX4Flow page of the setup view; its page comes with its controller.
Item {
    property var vehicleComponent: null

    Label {
        anchors.centerIn: parent
        width: parent.width * 0.8
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        font.pointSize: ScreenTools.mediumFontPointSize
        text: qsTr("PX4Flow setup is not available in this version.")
    }
}
