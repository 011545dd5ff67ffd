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
    ColumnLayout {
        anchors.fill: parent
        ValueRow { label: qsTr("Gimbal type"); value: _text("MNT_TYPE"); visible: !!_p("MNT_TYPE") }
        ValueRow { label: qsTr("Tilt input channel"); value: _text("MNT_RC_IN_TILT") }
        ValueRow { label: qsTr("Pan input channel"); value: _text("MNT_RC_IN_PAN") }
        ValueRow { label: qsTr("Roll input channel"); value: _text("MNT_RC_IN_ROLL") }
    }
}
