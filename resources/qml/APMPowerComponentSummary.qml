import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Summary tile of the ArduPilot power page: the monitor and capacity of each battery.
Item {
    anchors.fill: parent
    FactPanelController { id: controller }
    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _text(name) { var f = _p(name); return f ? f.enumOrValueString : "" }
    function _withUnits(name) { var f = _p(name); return f ? f.valueString + (f.units ? " " + f.units : "") : "" }
    readonly property bool _batt1: !!_p("BATT_MONITOR") && _p("BATT_MONITOR").rawValue !== 0
    readonly property bool _batt2Exists: !!_p("BATT2_MONITOR")
    readonly property bool _batt2: _batt2Exists && _p("BATT2_MONITOR").rawValue !== 0
    ColumnLayout {
        anchors.fill: parent
        ValueRow { label: qsTr("Batt1 monitor"); value: _text("BATT_MONITOR") }
        ValueRow { label: qsTr("Batt1 capacity"); value: _withUnits("BATT_CAPACITY"); visible: _batt1 }
        ValueRow { label: qsTr("Batt2 monitor"); value: _text("BATT2_MONITOR"); visible: _batt2Exists }
        ValueRow { label: qsTr("Batt2 capacity"); value: _withUnits("BATT2_CAPACITY"); visible: _batt2 }
    }
}
