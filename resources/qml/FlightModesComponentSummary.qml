import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Summary tile of the PX4 flight-mode page: the single-switch slots, or the switch channels.
Item {
    anchors.fill: parent
    FactPanelController { id: controller }

    function _param(name) { return controller.getParameterFact(-1, name, false) }
    function _text(name, unset) {
        var fact = _param(name)
        return !fact ? "" : (fact.rawValue === 0 ? unset : fact.enumOrValueString)
    }
    readonly property var  _fltMode: _param("RC_MAP_FLTMODE")
    readonly property var  _modeSw: _param("RC_MAP_MODE_SW")
    readonly property bool _simple: (!!_fltMode && _fltMode.rawValue > 0) || !_modeSw || _modeSw.rawValue === 0

    ColumnLayout {
        anchors.fill: parent
        ValueRow { visible: _simple; label: qsTr("Mode switch"); value: _text("RC_MAP_FLTMODE", qsTr("Setup required")) }
        Repeater {
            model: _simple ? 6 : 0
            ValueRow { label: qsTr("Flight Mode %1").arg(index + 1); value: _text("COM_FLTMODE" + (index + 1), "") }
        }
        ValueRow { visible: !_simple; label: qsTr("Mode switch"); value: _text("RC_MAP_MODE_SW", qsTr("Setup required")) }
        ValueRow { visible: !_simple; label: qsTr("Position Ctl switch"); value: _text("RC_MAP_POSCTL_SW", qsTr("Disabled")) }
        ValueRow { visible: !_simple; label: qsTr("Loiter switch"); value: _text("RC_MAP_LOITER_SW", qsTr("Disabled")) }
        ValueRow { visible: !_simple; label: qsTr("Return switch"); value: _text("RC_MAP_RETURN_SW", qsTr("Disabled")) }
    }
}
