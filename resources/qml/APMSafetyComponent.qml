import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// ArduPilot safety: battery failsafes, the general failsafe triggers by vehicle kind, the
// multirotor geofence, return to launch and the arming checks.
SetupPage {
    id: safetyPage
    VyrPalette { id: vyrPal; colorGroupEnabled: safetyPage.enabled }
    pageComponent: pageComponent

    FactPanelController { id: controller }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _report: !!_vehicle
    readonly property bool _advanced: !!(ApplicationWindow.window && ApplicationWindow.window._advancedConfig)
    readonly property bool _multiRotor: !!_vehicle && _vehicle.multiRotor
    readonly property bool _fixedWing: !!_vehicle && _vehicle.fixedWing
    readonly property bool _roverFirmware: !!_p("MODE1")

    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _r(name) { return controller.getParameterFact(-1, name, _report) }

    readonly property var _fenceEnable: _multiRotor ? _r("FENCE_ENABLE") : null
    readonly property var _fenceType: _multiRotor ? _r("FENCE_TYPE") : null

    readonly property int altitudeFenceBit: 1
    readonly property int circleFenceBit: 2

    function fenceChecked(bit) {
        return !!_fenceEnable && !!_fenceType && _fenceEnable.rawValue !== 0 && (_fenceType.rawValue & bit) !== 0
    }

    // Checking a fence type adds it to the enabled fence, or enables the fence with that type
    // alone; unchecking clears only its bit and disables the fence once no type is left.
    function setFence(bit, on) {
        if (!_fenceEnable || !_fenceType) {
            return
        }
        if (on) {
            if (_fenceEnable.rawValue === 1) {
                _fenceType.rawValue = _fenceType.rawValue | bit
            } else {
                _fenceEnable.rawValue = 1
                _fenceType.rawValue = bit
            }
        } else {
            var remaining = _fenceType.rawValue & ~bit
            _fenceType.rawValue = remaining
            if (remaining === 0) {
                _fenceEnable.rawValue = 0
            }
        }
    }

    Component {
        id: pageComponent

        Flow {
            width: safetyPage.width
            spacing: ScreenTools.defaultFontPixelWidth

            // Battery failsafes, one box per battery.
            Repeater {
                model: [{ prefix: "BATT_", title: qsTr("Battery1 Failsafe Triggers") },
                        { prefix: "BATT2_", title: qsTr("Battery2 Failsafe Triggers") }]

                GroupBox {
                    id: batteryBox
                    readonly property var  monitor: safetyPage._p(modelData.prefix + "MONITOR")
                    readonly property bool fullSet: !!safetyPage._p(modelData.prefix + "CAPACITY")
                    function p(suffix) { return safetyPage._p(modelData.prefix + suffix) }
                    visible: safetyPage._advanced && !!monitor && monitor.rawValue !== 0
                    title: modelData.title

                    ColumnLayout {
                        RowLayout {
                            visible: !batteryBox.fullSet
                            Label { text: qsTr("Requires vehicle reboot") }
                            Button {
                                text: qsTr("Reboot vehicle")
                                onClicked: if (safetyPage._vehicle) safetyPage._vehicle.rebootVehicle()
                            }
                        }
                        ColumnLayout {
                            visible: batteryBox.fullSet
                            FactEditRow { label: qsTr("Low action:"); fact: batteryBox.p("FS_LOW_ACT") }
                            FactEditRow { label: qsTr("Critical action:"); fact: batteryBox.p("FS_CRT_ACT") }
                            FactEditRow { label: qsTr("Low voltage threshold:"); fact: batteryBox.p("LOW_VOLT") }
                            FactEditRow { label: qsTr("Critical voltage threshold:"); fact: batteryBox.p("CRT_VOLT") }
                            FactEditRow { label: qsTr("Low mAh threshold:"); fact: batteryBox.p("LOW_MAH") }
                            FactEditRow { label: qsTr("Critical mAh threshold:"); fact: batteryBox.p("CRT_MAH") }
                        }
                    }
                }
            }

            // General failsafe triggers.
            GroupBox {
                visible: safetyPage._advanced && safetyPage._fixedWing
                title: qsTr("Failsafe Triggers")
                GridLayout {
                    columns: 2
                    readonly property var thrFailsafe: safetyPage._fixedWing ? safetyPage._r("THR_FAILSAFE") : null
                    readonly property var gcsFailsafe: safetyPage._fixedWing ? safetyPage._r("FS_GCS_ENABL") : null
                    readonly property bool thrChoices: !!thrFailsafe && thrFailsafe.enumStrings.length > 0
                    readonly property bool gcsChoices: !!gcsFailsafe && gcsFailsafe.enumStrings.length > 0
                    // With metadata the vehicle's own choices are offered (a check box would
                    // turn 2 into 1 or 0); without it, a check box for on (1) and off (0).
                    CheckBox {
                        id: thrCheck
                        visible: !parent.thrChoices
                        text: qsTr("Throttle PWM threshold:")
                        checked: !!parent.thrFailsafe && parent.thrFailsafe.rawValue === 1
                        onClicked: if (parent.thrFailsafe) parent.thrFailsafe.rawValue = checked ? 1 : 0
                    }
                    FactTextField {
                        visible: !parent.thrChoices
                        fact: safetyPage._fixedWing ? safetyPage._r("THR_FS_VALUE") : null
                        enabled: thrCheck.checked && !!fact
                    }
                    Label { visible: parent.thrChoices; text: qsTr("Throttle failsafe:") }
                    APMChoiceComboBox {
                        objectName: "planeThrottleFailsafeCombo"
                        visible: parent.thrChoices
                        fact: parent.thrChoices ? parent.thrFailsafe : null
                        Layout.preferredWidth: Math.max(ScreenTools.defaultFontPixelWidth * 30, fitWidth)
                    }
                    Label { visible: parent.thrChoices; text: qsTr("Throttle PWM threshold:") }
                    FactTextField {
                        visible: parent.thrChoices
                        fact: safetyPage._fixedWing ? safetyPage._r("THR_FS_VALUE") : null
                        enabled: !!fact && !!parent.thrFailsafe && parent.thrFailsafe.rawValue !== 0
                    }
                    CheckBox {
                        visible: !parent.gcsChoices
                        Layout.columnSpan: 2
                        text: qsTr("GCS failsafe")
                        checked: !!parent.gcsFailsafe && parent.gcsFailsafe.rawValue !== 0
                        onClicked: if (parent.gcsFailsafe) parent.gcsFailsafe.rawValue = checked ? 1 : 0
                    }
                    Label { visible: parent.gcsChoices; text: qsTr("GCS failsafe:") }
                    APMChoiceComboBox {
                        objectName: "planeGcsFailsafeCombo"
                        visible: parent.gcsChoices
                        fact: parent.gcsChoices ? parent.gcsFailsafe : null
                        Layout.preferredWidth: Math.max(ScreenTools.defaultFontPixelWidth * 30, fitWidth)
                    }
                }
            }
            GroupBox {
                visible: safetyPage._advanced && !safetyPage._fixedWing && safetyPage._roverFirmware
                title: qsTr("Failsafe Triggers")
                ColumnLayout {
                    readonly property bool active: !safetyPage._fixedWing && safetyPage._roverFirmware
                    FactEditRow { label: qsTr("Ground Station failsafe:"); fact: parent.active ? safetyPage._r("FS_GCS_ENABLE") : null }
                    FactEditRow { label: qsTr("Throttle failsafe:"); fact: parent.active ? safetyPage._r("FS_THR_ENABLE") : null }
                    FactEditRow { label: qsTr("PWM threshold:"); fact: parent.active ? safetyPage._r("FS_THR_VALUE") : null }
                    FactEditRow { label: qsTr("Failsafe Crash Check:"); fact: parent.active ? safetyPage._r("FS_CRASH_CHECK") : null }
                }
            }
            GroupBox {
                visible: safetyPage._advanced && safetyPage._multiRotor && !safetyPage._roverFirmware
                title: qsTr("General Failsafe Triggers")
                GridLayout {
                    columns: 2
                    readonly property bool active: safetyPage._multiRotor && !safetyPage._roverFirmware
                    readonly property var  throttle: active ? safetyPage._r("FS_THR_ENABLE") : null
                    Label { text: qsTr("Ground Station failsafe:") }
                    FactComboBox { fact: parent.active ? safetyPage._r("FS_GCS_ENABLE") : null; Layout.fillWidth: true; Layout.preferredWidth: Math.max(ScreenTools.defaultFontPixelWidth * 30, fitWidth) }
                    Label { text: qsTr("Throttle failsafe:") }
                    APMChoiceComboBox {
                        objectName: "throttleFailsafeCombo"
                        Layout.fillWidth: true
                        Layout.preferredWidth: Math.max(ScreenTools.defaultFontPixelWidth * 30, fitWidth)
                        fact: parent.throttle
                        fallback: [{ value: 0, text: qsTr("Disabled") }, { value: 1, text: qsTr("Always RTL") },
                                   { value: 2, text: qsTr("Continue with Mission in Auto Mode") },
                                   { value: 3, text: qsTr("Always Land") }]
                    }
                    Label { text: qsTr("PWM threshold:") }
                    FactTextField { fact: parent.active ? safetyPage._r("FS_THR_VALUE") : null }
                }
            }

            // Multirotor geofence.
            GroupBox {
                objectName: "geoFenceBox"
                visible: safetyPage._multiRotor
                title: qsTr("GeoFence")
                GridLayout {
                    columns: 2
                    CheckBox {
                        objectName: "circleFenceCheckBox"
                        Layout.columnSpan: 2
                        text: qsTr("Circle GeoFence enabled")
                        checked: safetyPage.fenceChecked(safetyPage.circleFenceBit)
                        onClicked: {
                            safetyPage.setFence(safetyPage.circleFenceBit, checked)
                            checked = Qt.binding(function() { return safetyPage.fenceChecked(safetyPage.circleFenceBit) })
                        }
                    }
                    CheckBox {
                        objectName: "altitudeFenceCheckBox"
                        Layout.columnSpan: 2
                        text: qsTr("Altitude GeoFence enabled")
                        checked: safetyPage.fenceChecked(safetyPage.altitudeFenceBit)
                        onClicked: {
                            safetyPage.setFence(safetyPage.altitudeFenceBit, checked)
                            checked = Qt.binding(function() { return safetyPage.fenceChecked(safetyPage.altitudeFenceBit) })
                        }
                    }
                    readonly property var action: safetyPage._multiRotor ? safetyPage._r("FENCE_ACTION") : null
                    Label { text: qsTr("Fence action:") }
                    APMChoiceComboBox {
                        objectName: "fenceActionCombo"
                        Layout.preferredWidth: Math.max(ScreenTools.defaultFontPixelWidth * 30, fitWidth)
                        fact: parent.action
                        fallback: [{ value: 0, text: qsTr("Report only") }, { value: 1, text: qsTr("RTL or Land") }]
                    }
                    Label { text: qsTr("Max radius:") }
                    FactTextField { fact: safetyPage._multiRotor ? safetyPage._r("FENCE_RADIUS") : null }
                    Label { text: qsTr("Max altitude:") }
                    FactTextField { fact: safetyPage._multiRotor ? safetyPage._r("FENCE_ALT_MAX") : null }
                }
            }

            // Multirotor return to launch.
            GroupBox {
                visible: safetyPage._multiRotor
                title: qsTr("Return to Launch")
                GridLayout {
                    id: copterRtl
                    columns: 2
                    readonly property var rtlAlt: safetyPage._multiRotor ? safetyPage._r("RTL_ALT") : null
                    readonly property var loiterTime: safetyPage._multiRotor && safetyPage._advanced ? safetyPage._r("RTL_LOIT_TIME") : null
                    RadioButton {
                        Layout.columnSpan: 2
                        text: qsTr("Return at current altitude")
                        checked: !!copterRtl.rtlAlt && copterRtl.rtlAlt.rawValue === 0
                        onClicked: if (copterRtl.rtlAlt) copterRtl.rtlAlt.rawValue = 0
                    }
                    RadioButton {
                        id: specifiedAlt
                        text: qsTr("Return at specified altitude:")
                        checked: !!copterRtl.rtlAlt && copterRtl.rtlAlt.rawValue !== 0
                        onClicked: if (copterRtl.rtlAlt) copterRtl.rtlAlt.rawValue = 1500
                    }
                    FactTextField { fact: copterRtl.rtlAlt; enabled: specifiedAlt.checked && !!fact }
                    CheckBox {
                        id: loiterCheck
                        visible: safetyPage._advanced
                        text: qsTr("Loiter above Home for:")
                        checked: !!copterRtl.loiterTime && copterRtl.loiterTime.rawValue > 0
                        onClicked: if (copterRtl.loiterTime) copterRtl.loiterTime.rawValue = checked ? 60 : 0
                    }
                    FactTextField { visible: safetyPage._advanced; fact: copterRtl.loiterTime; enabled: loiterCheck.checked && !!fact }
                    Label { visible: safetyPage._advanced; text: qsTr("Final land stage altitude:") }
                    FactTextField { visible: safetyPage._advanced; fact: safetyPage._multiRotor && safetyPage._advanced ? safetyPage._r("RTL_ALT_FINAL") : null }
                    Label { visible: safetyPage._advanced; text: qsTr("Final land stage descent speed:") }
                    FactTextField { visible: safetyPage._advanced; fact: safetyPage._multiRotor && safetyPage._advanced ? safetyPage._r("LAND_SPEED") : null }
                }
            }

            // Fixed-wing return to launch. Current ArduPlane calls the altitude RTL_ALTITUDE
            // (meters); older firmware ALT_HOLD_RTL (centimeters). Either way a negative value
            // keeps the altitude the plane has.
            GroupBox {
                visible: safetyPage._fixedWing
                title: qsTr("Return to Launch")
                GridLayout {
                    id: planeRtl
                    columns: 3
                    readonly property bool meters: safetyPage._fixedWing && !!safetyPage._p("RTL_ALTITUDE")
                    readonly property var altHold: !safetyPage._fixedWing ? null
                                                   : (meters ? safetyPage._p("RTL_ALTITUDE") : safetyPage._r("ALT_HOLD_RTL"))
                    RadioButton {
                        objectName: "planeRtlCurrentAltitude"
                        Layout.columnSpan: 3
                        text: qsTr("Return at current altitude")
                        checked: !!planeRtl.altHold && planeRtl.altHold.rawValue < 0
                        onClicked: if (planeRtl.altHold) planeRtl.altHold.rawValue = -1
                    }
                    RadioButton {
                        id: planeSpecifiedAlt
                        objectName: "planeRtlSpecifiedAltitude"
                        text: qsTr("Return at specified altitude:")
                        checked: !!planeRtl.altHold && planeRtl.altHold.rawValue >= 0
                        onClicked: if (planeRtl.altHold) planeRtl.altHold.rawValue = planeRtl.meters ? 100 : 10000
                    }
                    FactTextField {
                        objectName: "planeRtlAltitudeField"
                        fact: planeRtl.altHold
                        enabled: planeSpecifiedAlt.checked && !!fact
                    }
                    // The unit where no metadata names it.
                    Label {
                        visible: !!planeRtl.altHold && planeRtl.altHold.units === ""
                        text: planeRtl.meters ? qsTr("m") : qsTr("cm")
                    }
                }
            }

            // Arming checks.
            GroupBox {
                visible: safetyPage._advanced
                title: qsTr("Arming Checks")
                width: Math.min(safetyPage.width, ScreenTools.defaultFontPixelWidth * 80)
                ColumnLayout {
                    width: parent.width
                    readonly property var armingCheck: safetyPage._advanced ? safetyPage._r("ARMING_CHECK") : null
                    FactBitmask {
                        Layout.fillWidth: true
                        fact: parent.armingCheck
                        firstEntryIsAll: true
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        color: vyrPal.warningText
                        visible: !!parent.armingCheck && parent.armingCheck.rawValue !== 1
                        text: qsTr("Warning: Turning off arming checks can lead to loss of Vehicle control.")
                    }
                }
            }
        }
    }
}
