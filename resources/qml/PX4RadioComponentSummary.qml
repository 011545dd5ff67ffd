import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Summary tile of the PX4 radio page: the stick channels and the optional ones.
Item {
    anchors.fill: parent
    FactPanelController { id: controller }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    function _param(name) { return controller.getParameterFact(-1, name, false) }
    function _channel(name, unset) {
        var fact = _param(name)
        return !fact ? "" : (fact.rawValue === 0 ? unset : fact.valueString)
    }

    ColumnLayout {
        anchors.fill: parent
        ValueRow { label: qsTr("Roll");     value: _channel("RC_MAP_ROLL", qsTr("Setup required")) }
        ValueRow { label: qsTr("Pitch");    value: _channel("RC_MAP_PITCH", qsTr("Setup required")) }
        ValueRow { label: qsTr("Yaw");      value: _channel("RC_MAP_YAW", qsTr("Setup required")) }
        ValueRow { label: qsTr("Throttle"); value: _channel("RC_MAP_THROTTLE", qsTr("Setup required")) }
        ValueRow { label: qsTr("Flaps");    value: _channel("RC_MAP_FLAPS", qsTr("Disabled")); visible: !_vehicle || !_vehicle.multiRotor }
        ValueRow { label: qsTr("Aux1");     value: _channel("RC_MAP_AUX1", qsTr("Disabled")) }
        ValueRow { label: qsTr("Aux2");     value: _channel("RC_MAP_AUX2", qsTr("Disabled")) }
    }
}
