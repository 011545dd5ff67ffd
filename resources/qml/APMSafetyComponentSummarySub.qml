import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Summary tile of the submarine safety page.
Item {
    anchors.fill: parent
    FactPanelController { id: controller }
    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _text(name, missing) { var f = _p(name); return f ? f.enumOrValueString : missing }
    ColumnLayout {
        anchors.fill: parent
        ValueRow {
            label: qsTr("Arming Checks:")
            value: _p("ARMING_CHECK") && (_p("ARMING_CHECK").rawValue & 1) ? qsTr("Enabled") : qsTr("Some disabled")
        }
        ValueRow { label: qsTr("GCS failsafe:"); value: _text("FS_GCS_ENABLE", "") }
        ValueRow { label: qsTr("Leak failsafe:"); value: _text("FS_LEAK_ENABLE", "") }
        ValueRow { label: qsTr("Battery failsafe:"); value: _text("BATT_FS_LOW_ACT", qsTr("Disabled")) }
        ValueRow { label: qsTr("EKF failsafe:"); value: _text("FS_EKF_ACTION", ""); visible: !!_p("FS_EKF_ACTION") }
        ValueRow { label: qsTr("Pilot Input failsafe:"); value: _text("FS_PILOT_INPUT", ""); visible: !!_p("FS_PILOT_INPUT") }
        ValueRow { label: qsTr("Int. Temperature failsafe:"); value: _text("FS_TEMP_ENABLE", "") }
        ValueRow { label: qsTr("Int. Pressure failsafe:"); value: _text("FS_PRESS_ENABLE", "") }
    }
}
