import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Summary tile of the ArduPilot camera and gimbal page.
Item {
    anchors.fill: parent
    FactPanelController { id: controller }
    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _text(name) { var f = _p(name); return f ? f.enumOrValueString : "" }
    // ArduPilot 4.3 and later: the first mount is MNT1_, its RC inputs are RC<n>_OPTION functions
    // (212 roll, 213 pitch, 214 yaw).
    readonly property bool _mount1: !_p("MNT_RC_IN_PAN") && !!_p("MNT1_TYPE")
    function _rcInput(option) {
        for (var channel = 1; channel <= 16; channel++) {
            var fact = _p("RC" + channel + "_OPTION")
            if (fact && fact.rawValue === option) {
                return qsTr("Channel %1").arg(channel)
            }
        }
        return qsTr("Disabled")
    }
    ColumnLayout {
        anchors.fill: parent
        ValueRow { label: qsTr("Gimbal type"); value: _text(_mount1 ? "MNT1_TYPE" : "MNT_TYPE"); visible: !!_p(_mount1 ? "MNT1_TYPE" : "MNT_TYPE") }
        ValueRow { label: qsTr("Tilt input channel"); value: _mount1 ? _rcInput(213) : _text("MNT_RC_IN_TILT") }
        ValueRow { label: qsTr("Pan input channel"); value: _mount1 ? _rcInput(214) : _text("MNT_RC_IN_PAN") }
        ValueRow { label: qsTr("Roll input channel"); value: _mount1 ? _rcInput(212) : _text("MNT_RC_IN_ROLL") }
        ValueRow { label: qsTr("Camera type"); value: _text("CAM1_TYPE"); visible: !!_p("CAM1_TYPE") }
    }
}
