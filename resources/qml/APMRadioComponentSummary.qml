import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Summary tile of the ArduPilot radio page: the channel of each stick.
Item {
    anchors.fill: parent
    FactPanelController { id: controller }
    function _channel(name) {
        var fact = controller.getParameterFact(-1, name, false)
        return !fact ? "" : (fact.rawValue === 0 ? qsTr("Setup required") : qsTr("Channel %1").arg(fact.valueString))
    }
    ColumnLayout {
        anchors.fill: parent
        ValueRow { label: qsTr("Roll");     value: _channel("RCMAP_ROLL") }
        ValueRow { label: qsTr("Pitch");    value: _channel("RCMAP_PITCH") }
        ValueRow { label: qsTr("Yaw");      value: _channel("RCMAP_YAW") }
        ValueRow { label: qsTr("Throttle"); value: _channel("RCMAP_THROTTLE") }
    }
}
