import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Summary tile of the submarine frame page.
Item {
    anchors.fill: parent
    FactPanelController { id: controller }
    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var _frameConfig: controller.getParameterFact(-1, "FRAME_CONFIG", false)
    readonly property var _names: [qsTr("BlueROV1"), qsTr("Vectored/BlueROV2"), qsTr("Vectored 6DOF"), qsTr("Vectored 6DOF 90Degree"),
                                   qsTr("SimpleROV-3"), qsTr("SimpleROV-4"), qsTr("SimpleROV-5"), qsTr("Custom")]
    ColumnLayout {
        anchors.fill: parent
        ValueRow {
            label: qsTr("Frame Type")
            value: _frameConfig && _frameConfig.rawValue >= 0 && _frameConfig.rawValue < _names.length ? _names[_frameConfig.rawValue] : qsTr("Unknown")
        }
        ValueRow {
            label: qsTr("Firmware Version")
            value: !_vehicle || _vehicle.firmwareMajorVersion === -1 ? qsTr("Unknown")
                   : _vehicle.firmwareMajorVersion + "." + _vehicle.firmwareMinorVersion + "." + _vehicle.firmwarePatchVersion
        }
    }
}
