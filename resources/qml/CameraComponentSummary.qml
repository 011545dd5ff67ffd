import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Summary tile of the PX4 camera trigger page.
Item {
    anchors.fill: parent
    FactPanelController { id: controller }
    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _text(name) { var f = _p(name); return f ? f.enumOrValueString : "" }
    function _withUnits(name) { var f = _p(name); return f ? f.valueString + (f.units ? " " + f.units : "") : "" }
    readonly property int _mode: _p("TRIG_MODE") ? _p("TRIG_MODE").rawValue : 0
    ColumnLayout {
        anchors.fill: parent
        ValueRow { label: qsTr("Trigger interface"); value: _text("TRIG_INTERFACE") }
        ValueRow { label: qsTr("Trigger mode"); value: _text("TRIG_MODE") }
        ValueRow { label: qsTr("Time interval"); value: _withUnits("TRIG_INTERVAL"); visible: _mode === 2 }
        ValueRow { label: qsTr("Distance interval"); value: _withUnits("TRIG_DISTANCE"); visible: _mode === 3 }
        ValueRow { label: qsTr("AUX pins"); value: _p("TRIG_PINS") ? _p("TRIG_PINS").valueString : "" }
        ValueRow {
            label: qsTr("AUX pin polarity")
            value: _p("TRIG_POLARITY") && _p("TRIG_POLARITY").rawValue !== 0 ? qsTr("High (3.3V)") : qsTr("Low (0V)")
        }
    }
}
