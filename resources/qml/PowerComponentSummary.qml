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
    // The first battery, numbered as the power page numbers it (BAT1_ when it exists).
    readonly property string _prefix: controller.parameterExists(-1, "BAT1_N_CELLS") ? "BAT1_" : "BAT_"
    ColumnLayout {
        anchors.fill: parent
        ValueRow { objectName: "powerSummaryFull";  label: qsTr("Battery Full");    value: _value(_prefix + "V_CHARGED") }
        ValueRow { objectName: "powerSummaryEmpty"; label: qsTr("Battery Empty");   value: _value(_prefix + "V_EMPTY") }
        ValueRow { objectName: "powerSummaryCells"; label: qsTr("Number of Cells"); value: _value(_prefix + "N_CELLS") }
    }
}
