import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Summary tile of the PX4 sensors page.
Item {
    anchors.fill: parent
    FactPanelController { id: controller }
    function _id(name) { return controller.getParameterFact(-1, name, false) }
    function _state(name) {
        var fact = _id(name)
        return fact && fact.rawValue !== 0 ? qsTr("Ready") : qsTr("Setup required")
    }
    ColumnLayout {
        anchors.fill: parent
        ValueRow { label: qsTr("Compass 0"); value: _state("CAL_MAG0_ID") }
        ValueRow { label: qsTr("Compass 1"); value: qsTr("Ready"); visible: !!_id("CAL_MAG1_ID") && _id("CAL_MAG1_ID").rawValue !== 0 }
        ValueRow { label: qsTr("Compass 2"); value: qsTr("Ready"); visible: !!_id("CAL_MAG2_ID") && _id("CAL_MAG2_ID").rawValue !== 0 }
        ValueRow { label: qsTr("Gyro"); value: _state("CAL_GYRO0_ID") }
        ValueRow { label: qsTr("Accelerometer"); value: _state("CAL_ACC0_ID") }
    }
}
