import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Summary tile of the submarine lights page: the output channel of each light.
Item {
    anchors.fill: parent
    FactPanelController { id: controller }
    // The output whose function is lights 1 (181) or lights 2 (182), channels 5 to 14.
    function _output(lightsFunction) {
        for (var channel = 5; channel <= 14; channel++) {
            var fact = controller.getParameterFact(-1, "SERVO" + channel + "_FUNCTION", false)
            if (fact && fact.rawValue === lightsFunction) {
                return qsTr("Channel %1").arg(channel)
            }
        }
        return qsTr("Disabled")
    }
    ColumnLayout {
        anchors.fill: parent
        ValueRow { label: qsTr("Lights Output 1"); value: _output(181) }
        ValueRow { label: qsTr("Lights Output 2"); value: _output(182) }
    }
}
