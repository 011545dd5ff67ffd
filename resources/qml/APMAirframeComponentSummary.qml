import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0

// Summary tile of the ArduPilot frame page.
Item {
    anchors.fill: parent

    APMAirframeComponentController { id: controller }

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var _frameClass: controller.getParameterFact(-1, "FRAME_CLASS", false)
    readonly property var _frameType: controller.getParameterFact(-1, "FRAME_TYPE", false)

    ColumnLayout {
        anchors.fill: parent
        ValueRow { label: qsTr("Frame Class"); value: _frameClass ? _frameClass.enumStringValue : "" }
        ValueRow { label: qsTr("Frame Type"); value: _frameType ? _frameType.enumStringValue : ""; visible: !!_frameType }
        ValueRow {
            label: qsTr("Firmware Version")
            value: !_vehicle || _vehicle.firmwareMajorVersion === -1
                   ? qsTr("Unknown")
                   : _vehicle.firmwareMajorVersion + "." + _vehicle.firmwareMinorVersion + "." + _vehicle.firmwarePatchVersion
                     + (_vehicle.firmwareVersionTypeString ? " " + _vehicle.firmwareVersionTypeString : "")
        }
    }
}
