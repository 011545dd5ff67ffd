import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Summary tile of the PX4 safety page.
Item {
    anchors.fill: parent
    FactPanelController { id: controller }
    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _text(name) { var f = _p(name); return f ? f.enumOrValueString : "" }
    function _withUnits(name) { var f = _p(name); return f ? f.valueString + (f.units ? " " + f.units : "") : "" }
    readonly property var _landDelay: _p("RTL_LAND_DELAY")
    readonly property real _delay: _landDelay ? _landDelay.rawValue : 0
    ColumnLayout {
        anchors.fill: parent
        ValueRow { label: qsTr("Low Battery Failsafe"); value: _text("COM_LOW_BAT_ACT") }
        ValueRow { label: qsTr("RC Loss Failsafe"); value: _text("NAV_RCL_ACT") }
        ValueRow { label: qsTr("RC Loss Timeout"); value: _withUnits("COM_RC_LOSS_T") }
        ValueRow { label: qsTr("Data Link Loss Failsafe"); value: _text("NAV_DLL_ACT") }
        ValueRow { label: qsTr("RTL Climb To"); value: _withUnits("RTL_RETURN_ALT") }
        ValueRow {
            label: qsTr("RTL, Then")
            value: _delay === 0 ? qsTr("Land immediately")
                                : (_delay < 0 ? qsTr("Loiter and do not land") : qsTr("Loiter and land after specified time"))
        }
        ValueRow { label: qsTr("Loiter Alt"); value: _withUnits("RTL_DESCEND_ALT"); visible: _delay !== 0 }
        ValueRow { label: qsTr("Land Delay"); value: _withUnits("RTL_LAND_DELAY"); visible: _delay > 0 }
    }
}
