import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Summary tile of the ArduPilot safety page.
Item {
    anchors.fill: parent
    FactPanelController { id: controller }
    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _multiRotor: !!_vehicle && _vehicle.multiRotor
    readonly property bool _fixedWing: !!_vehicle && _vehicle.fixedWing
    readonly property bool _rover: !!_vehicle && _vehicle.rover
    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _text(name) { var f = _p(name); return f ? f.enumOrValueString : "" }
    readonly property bool _batt1: !!_p("BATT_MONITOR") && _p("BATT_MONITOR").rawValue !== 0
    readonly property bool _batt2: !!_p("BATT2_MONITOR") && _p("BATT2_MONITOR").rawValue !== 0
    readonly property int  _fenceEnable: _p("FENCE_ENABLE") ? _p("FENCE_ENABLE").rawValue : 0
    readonly property int  _fenceType: _p("FENCE_TYPE") ? _p("FENCE_TYPE").rawValue : 0
    ColumnLayout {
        anchors.fill: parent
        ValueRow {
            label: qsTr("Arming Checks:")
            value: _p("ARMING_CHECK") && (_p("ARMING_CHECK").rawValue & 1) ? qsTr("Enabled") : qsTr("Some disabled")
        }
        ValueRow { label: qsTr("Throttle failsafe:"); value: _fixedWing ? _text("THR_FAILSAFE") : _text("FS_THR_ENABLE") }
        ValueRow { label: qsTr("Failsafe Action:"); value: _text("FS_ACTION"); visible: _rover }
        ValueRow { label: qsTr("Failsafe Crash Check:"); value: _text("FS_CRASH_CHECK"); visible: _rover }
        ValueRow { label: qsTr("Batt1 low failsafe:"); value: _text("BATT_FS_LOW_ACT"); visible: _batt1 }
        ValueRow { label: qsTr("Batt1 critical failsafe:"); value: _text("BATT_FS_CRT_ACT"); visible: _batt1 && !!_p("BATT_FS_CRT_ACT") }
        ValueRow { label: qsTr("Batt2 low failsafe:"); value: _text("BATT2_FS_LOW_ACT"); visible: _batt2 }
        ValueRow { label: qsTr("Batt2 critical failsafe:"); value: _text("BATT2_FS_CRT_ACT"); visible: _batt2 }
        ValueRow {
            visible: _multiRotor
            label: qsTr("GeoFence:")
            value: _fenceEnable === 0 || _fenceType === 0 ? qsTr("Disabled")
                   : ((_fenceType & 3) === 3 ? qsTr("Altitude,Circle") : ((_fenceType & 1) ? qsTr("Altitude") : qsTr("Circle")))
        }
        ValueRow {
            visible: _multiRotor && _fenceEnable !== 0
            label: qsTr("GeoFence:")
            value: {
                var fact = _p("FENCE_ACTION")
                if (!fact) {
                    return qsTr("Unknown")
                }
                // The vehicle's own names when its metadata has them; a value without a name as its number.
                if (fact.enumStrings.length > 0) {
                    return fact.enumOrValueString
                }
                return fact.rawValue === 0 ? qsTr("Report only") : (fact.rawValue === 1 ? qsTr("RTL or Land") : String(fact.rawValue))
            }
        }
        ValueRow {
            visible: _multiRotor
            label: qsTr("RTL min alt:")
            value: !_p("RTL_ALT") ? "" : (_p("RTL_ALT").rawValue === 0 ? qsTr("current") : _p("RTL_ALT").valueString + " " + _p("RTL_ALT").units)
        }
        // Current ArduPlane: RTL_ALTITUDE in meters; older firmware: ALT_HOLD_RTL in centimeters.
        ValueRow {
            visible: _fixedWing
            label: qsTr("RTL min alt:")
            readonly property var  _alt: _p("RTL_ALTITUDE") ? _p("RTL_ALTITUDE") : _p("ALT_HOLD_RTL")
            readonly property string _units: !_alt ? "" : (_alt.units !== "" ? _alt.units : (_alt.name === "RTL_ALTITUDE" ? "m" : "cm"))
            value: !_alt ? "" : (_alt.rawValue < 0 ? qsTr("current") : _alt.valueString + " " + _units)
        }
    }
}
