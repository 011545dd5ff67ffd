import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Summary tile of the PX4 sensors page for fixed wing, VTOL and airship vehicles.
Item {
    anchors.fill: parent
    FactPanelController { id: controller }
    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _state(name) {
        var fact = _p(name)
        return fact && fact.rawValue !== 0 ? qsTr("Ready") : qsTr("Setup required")
    }
    readonly property bool _airspeedUsed: !!_p("FW_ARSP_MODE") && _p("FW_ARSP_MODE").rawValue === 0
                                          && (!_p("CBRK_AIRSPD_CHK") || _p("CBRK_AIRSPD_CHK").rawValue !== 162128)
    ColumnLayout {
        anchors.fill: parent
        ValueRow { label: qsTr("Compass:"); value: _state("CAL_MAG0_ID") }
        ValueRow { label: qsTr("Gyro:"); value: _state("CAL_GYRO0_ID") }
        ValueRow { label: qsTr("Accelerometer:"); value: _state("CAL_ACC0_ID") }
        ValueRow { label: qsTr("Airspeed:"); visible: _airspeedUsed; value: _state("SENS_DPRES_OFF") }
    }
}
