import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Summary tile of the PX4 power page.
Item {
    anchors.fill: parent
    FactPanelController { id: controller }
    function _value(name) {
        var fact = controller.getParameterFact(-1, name, false)
        return fact ? fact.valueString + (fact.units ? " " + fact.units : "") : ""
    }
    ColumnLayout {
        anchors.fill: parent
        ValueRow { label: qsTr("Battery Full");    value: _value("BAT_V_CHARGED") }
        ValueRow { label: qsTr("Battery Empty");   value: _value("BAT_V_EMPTY") }
        ValueRow { label: qsTr("Number of Cells"); value: _value("BAT_N_CELLS") }
    }
}
