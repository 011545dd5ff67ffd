import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0

// Summary tile of the ArduPilot sensors page.
Item {
    anchors.fill: parent
    APMSensorsComponentController { id: controller }
    ColumnLayout {
        anchors.fill: parent
        ValueRow {
            label: qsTr("Compass")
            value: controller.compassSetupNeeded ? qsTr("Setup required") : qsTr("Ready")
        }
        ValueRow {
            label: qsTr("Accelerometer")
            value: controller.accelSetupNeeded ? qsTr("Setup required") : qsTr("Ready")
        }
    }
}
