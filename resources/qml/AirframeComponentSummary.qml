import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0

// Summary tile of the PX4 airframe page.
Item {
    anchors.fill: parent

    AirframeComponentController { id: controller }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var  _sysId: controller.getParameterFact(-1, "MAV_SYS_ID", false)
    readonly property var  _autostart: controller.getParameterFact(-1, "SYS_AUTOSTART", false)
    readonly property bool _unset: !_autostart || _autostart.rawValue === 0

    ColumnLayout {
        anchors.fill: parent
        ValueRow { label: qsTr("System ID"); value: _sysId ? _sysId.valueString : "" }
        ValueRow { label: qsTr("Airframe type"); value: _unset ? qsTr("Setup required") : controller.currentAirframeType }
        ValueRow { label: qsTr("Vehicle"); value: _unset ? qsTr("Setup required") : controller.currentVehicleName }
        ValueRow {
            label: qsTr("Firmware Version")
            value: !_vehicle || _vehicle.firmwareMajorVersion === -1
                   ? qsTr("Unknown")
                   : _vehicle.firmwareMajorVersion + "." + _vehicle.firmwareMinorVersion + "." + _vehicle.firmwarePatchVersion
        }
        ValueRow {
            visible: !!_vehicle && _vehicle.firmwareCustomMajorVersion !== -1
            label: qsTr("Custom Fw. Ver.")
            value: _vehicle ? _vehicle.firmwareCustomMajorVersion + "." + _vehicle.firmwareCustomMinorVersion + "." + _vehicle.firmwareCustomPatchVersion : ""
        }
    }
}
