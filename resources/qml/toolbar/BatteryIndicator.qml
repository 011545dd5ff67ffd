import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// One entry per battery of the vehicle: remaining charge or voltage.
Item {
    id: rootIndicator
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var _batteries: _vehicle ? _vehicle.batteries : null

    implicitWidth: row.implicitWidth
    implicitHeight: parent ? parent.height : 40

    function _batteryText(battery) {
        if (!isNaN(battery.percentRemaining.rawValue)) {
            return battery.percentRemaining.valueString + " " + battery.percentRemaining.units
        }
        if (!isNaN(battery.voltage.rawValue)) {
            return battery.voltage.valueString + " " + battery.voltage.units
        }
        return qsTr("n/a")
    }

    /// A value with its unit, or "n/a" while the vehicle has not reported it.
    function _valueText(fact) {
        return isNaN(fact.rawValue) ? qsTr("n/a") : fact.valueString + " " + fact.units
    }

    function _batteryColor(battery) {
        var pct = battery.percentRemaining.rawValue
        if (isNaN(pct)) return vyrPal.text
        if (pct < 20) return vyrPal.colorRed
        if (pct < 40) return vyrPal.colorOrange
        return vyrPal.colorGreen
    }

    Row {
        id: row
        height: parent.height
        spacing: 4
        Repeater {
            model: rootIndicator._batteries
            delegate: IndicatorButton {
                objectName: "batteryIndicator"
                readonly property var battery: object
                height: row.height
                iconText: qsTr("BAT")
                iconColor: rootIndicator ? rootIndicator._batteryColor(battery) : vyrPal.text
                text: rootIndicator ? rootIndicator._batteryText(battery) : ""
                dropDown: popup
            }
        }
    }

    IndicatorPopup {
        id: popup
        objectName: "batteryPopup"
        title: qsTr("Battery Status")
        Repeater {
            model: rootIndicator._batteries
            delegate: ColumnLayout {
                readonly property var battery: object
                ValueRow { label: qsTr("Battery %1").arg(battery.id.valueString); value: "" }
                ValueRow { objectName: "batteryCharge";   label: qsTr("Charge:");   value: rootIndicator._valueText(battery.percentRemaining) }
                ValueRow { objectName: "batteryVoltage";  label: qsTr("Voltage:");  value: rootIndicator._valueText(battery.voltage) }
                ValueRow { objectName: "batteryConsumed"; label: qsTr("Consumed:"); value: rootIndicator._valueText(battery.mahConsumed) }
                ValueRow { objectName: "batteryCurrent";  label: qsTr("Current:");  value: rootIndicator._valueText(battery.current) }
            }
        }
    }
}
