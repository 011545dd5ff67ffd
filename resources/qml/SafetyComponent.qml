import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// PX4 safety: the failsafe triggers (battery, RC loss, data link loss, geofence), object
// detection, return to launch, land mode, on-board logging and HITL.
SetupPage {
    id: safetyPage
    pageComponent: pageComponent

    FactPanelController { id: controller }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _report: !!_vehicle
    readonly property bool _fixedWing: !!_vehicle && _vehicle.fixedWing
    readonly property var  _units: Tarvelin.unitsConversion
    readonly property var  _flyViewSettings: Tarvelin.settingsManager ? Tarvelin.settingsManager.flyViewSettings : null
    readonly property var  _overlay: _flyViewSettings ? _flyViewSettings.showObstacleDistanceOverlay : null

    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _r(name) { return controller.getParameterFact(-1, name, _report) }

    readonly property var _cpDist: _p("CP_DIST")
    readonly property bool _collisionOn: !!_cpDist && _cpDist.rawValue > 0
    readonly property var _rtlLandDelay: _r("RTL_LAND_DELAY")

    function setCollisionPrevention(enabled) {
        if (!_cpDist) {
            return
        }
        _cpDist.rawValue = enabled ? 5 : -1
        if (_overlay) {
            _overlay.rawValue = _cpDist.rawValue > 0
        }
    }

    // The minimum distance in the user's unit; written back in metres, never while disabled.
    function distanceInUserUnits(meters) { return Number(_units.metersToAppSettingsHorizontalDistanceUnits(meters)) }
    function setMinimumDistance(userValue) {
        if (!_cpDist || _cpDist.rawValue < 0) {
            return
        }
        var meters = Number(_units.appSettingsHorizontalDistanceUnitsToMeters(userValue))
        if (isFinite(meters)) {
            _cpDist.rawValue = meters
        }
    }

    Component {
        id: pageComponent

        Flow {
            width: safetyPage.width
            spacing: ScreenTools.defaultFontPixelWidth

            GroupBox {
                title: qsTr("Low Battery Failsafe Trigger")
                GridLayout {
                    columns: 2
                    Label { text: qsTr("Failsafe Action:") }
                    FactComboBox { objectName: "lowBatteryActionCombo"; fact: safetyPage._r("COM_LOW_BAT_ACT"); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 26 }
                    Label { text: qsTr("Battery Warn Level:") }
                    FactTextField { fact: safetyPage._r("BAT_LOW_THR") }
                    Label { text: qsTr("Battery Failsafe Level:") }
                    FactTextField { fact: safetyPage._r("BAT_CRIT_THR") }
                    Label { text: qsTr("Battery Emergency Level:") }
                    FactTextField { fact: safetyPage._r("BAT_EMERGEN_THR") }
                }
            }

            GroupBox {
                title: qsTr("Object Detection")
                GridLayout {
                    columns: 2
                    readonly property var obsAvoid: safetyPage._p("COM_OBS_AVOID")
                    Label { text: qsTr("Collision Prevention:") }
                    ComboBox {
                        objectName: "collisionPreventionCombo"
                        model: [qsTr("Disabled"), qsTr("Enabled")]
                        enabled: !!safetyPage._cpDist
                        currentIndex: safetyPage._collisionOn ? 1 : 0
                        onActivated: safetyPage.setCollisionPrevention(index === 1)
                    }
                    Label { text: qsTr("Obstacle Avoidance:") }
                    ComboBox {
                        objectName: "obstacleAvoidanceCombo"
                        model: [qsTr("Disabled"), qsTr("Enabled")]
                        enabled: !!parent.obsAvoid && safetyPage._collisionOn
                        currentIndex: parent.obsAvoid && parent.obsAvoid.rawValue > 0 ? 1 : 0
                        onActivated: if (parent.obsAvoid) parent.obsAvoid.rawValue = index
                    }
                    Label { text: qsTr("Minimum Distance: (") + safetyPage._units.appSettingsHorizontalDistanceUnitsString + ")" }
                    Slider {
                        objectName: "minimumDistanceSlider"
                        from: safetyPage.distanceInUserUnits(1)
                        to: safetyPage.distanceInUserUnits(15)
                        stepSize: 1
                        live: false
                        enabled: safetyPage._collisionOn
                        value: safetyPage._collisionOn ? safetyPage.distanceInUserUnits(safetyPage._cpDist.rawValue) : 1
                        onMoved: safetyPage.setMinimumDistance(value)
                    }
                    CheckBox {
                        Layout.columnSpan: 2
                        visible: !!safetyPage._overlay && safetyPage._overlay.visible !== false
                        text: qsTr("Show obstacle distance overlay")
                        checked: !!safetyPage._overlay && !!safetyPage._overlay.rawValue
                        onClicked: if (safetyPage._overlay) safetyPage._overlay.rawValue = checked
                    }
                }
            }

            GroupBox {
                title: qsTr("RC Loss Failsafe Trigger")
                GridLayout {
                    columns: 2
                    Label { text: qsTr("Failsafe Action:") }
                    FactComboBox { objectName: "rcLossActionCombo"; fact: safetyPage._r("NAV_RCL_ACT"); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 26 }
                    Label { text: qsTr("RC Loss Timeout:") }
                    FactTextField { fact: safetyPage._r("COM_RC_LOSS_T") }
                }
            }

            GroupBox {
                title: qsTr("Data Link Loss Failsafe Trigger")
                GridLayout {
                    columns: 2
                    Label { text: qsTr("Failsafe Action:") }
                    FactComboBox { objectName: "dataLinkLossActionCombo"; fact: safetyPage._r("NAV_DLL_ACT"); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 26 }
                    Label { text: qsTr("Data Link Loss Timeout:") }
                    FactTextField { fact: safetyPage._r("COM_DL_LOSS_T") }
                }
            }

            GroupBox {
                title: qsTr("Geofence Failsafe Trigger")
                GridLayout {
                    columns: 2
                    readonly property var maxHor: safetyPage._r("GF_MAX_HOR_DIST")
                    readonly property var maxVer: safetyPage._r("GF_MAX_VER_DIST")
                    Label { text: qsTr("Action on breach:") }
                    FactComboBox { objectName: "geofenceActionCombo"; fact: safetyPage._r("GF_ACTION"); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 26 }
                    CheckBox {
                        id: maxRadius
                        objectName: "geofenceMaxRadius"
                        text: qsTr("Max Radius:")
                        checked: !!parent.maxHor && parent.maxHor.rawValue > 0
                        onClicked: if (parent.maxHor) parent.maxHor.rawValue = checked ? 100 : 0
                    }
                    FactTextField { fact: parent.maxHor; enabled: maxRadius.checked && !!fact }
                    CheckBox {
                        id: maxAltitude
                        objectName: "geofenceMaxAltitude"
                        text: qsTr("Max Altitude:")
                        checked: !!parent.maxVer && parent.maxVer.rawValue > 0
                        onClicked: if (parent.maxVer) parent.maxVer.rawValue = checked ? 100 : 0
                    }
                    FactTextField { fact: parent.maxVer; enabled: maxAltitude.checked && !!fact }
                }
            }

            GroupBox {
                title: qsTr("Return To Launch Settings")
                GridLayout {
                    columns: 2
                    readonly property var delay: safetyPage._rtlLandDelay
                    readonly property int choice: !delay ? -1 : (delay.rawValue === 0 ? 0 : (delay.rawValue < 0 ? 1 : 2))
                    Label { text: qsTr("Climb to altitude of:") }
                    FactTextField { fact: safetyPage._r("RTL_RETURN_ALT") }
                    Label { Layout.columnSpan: 2; text: qsTr("Return to launch, then:") }
                    RadioButton {
                        Layout.columnSpan: 2
                        objectName: "landImmediately"
                        text: qsTr("Land immediately")
                        checked: parent.choice === 0
                        onClicked: if (parent.delay) parent.delay.rawValue = 0
                    }
                    RadioButton {
                        Layout.columnSpan: 2
                        objectName: "loiterNoLand"
                        text: qsTr("Loiter and do not land")
                        checked: parent.choice === 1
                        onClicked: if (parent.delay) parent.delay.rawValue = -1
                    }
                    RadioButton {
                        Layout.columnSpan: 2
                        objectName: "loiterThenLand"
                        text: qsTr("Loiter and land after specified time")
                        checked: parent.choice === 2
                        onClicked: if (parent.delay) parent.delay.rawValue = 60
                    }
                    Label { text: qsTr("Loiter Time") }
                    FactTextField { objectName: "loiterTimeField"; fact: parent.delay; enabled: parent.choice === 2 && !!fact }
                    Label { text: qsTr("Loiter Altitude") }
                    FactTextField { objectName: "loiterAltitudeField"; fact: safetyPage._r("RTL_DESCEND_ALT"); enabled: (parent.choice === 1 || parent.choice === 2) && !!fact }
                }
            }

            GroupBox {
                title: qsTr("Land Mode Settings")
                GridLayout {
                    columns: 2
                    readonly property var disarm: safetyPage._r("COM_DISARM_LAND")
                    readonly property var landSpeed: safetyPage._fixedWing ? null : safetyPage._p("MPC_LAND_SPEED")
                    Label { visible: !!parent.landSpeed; text: qsTr("Landing Descent Rate:") }
                    FactTextField { visible: !!parent.landSpeed; fact: parent.landSpeed }
                    CheckBox {
                        id: disarmCheck
                        objectName: "disarmAfterCheckBox"
                        text: qsTr("Disarm After:")
                        checked: !!parent.disarm && parent.disarm.rawValue > 0
                        onClicked: if (parent.disarm) parent.disarm.rawValue = checked ? 2 : 0
                    }
                    FactTextField { fact: parent.disarm; enabled: disarmCheck.checked && !!fact }
                }
            }

            GroupBox {
                title: qsTr("Vehicle Telemetry Logging")
                GridLayout {
                    columns: 2
                    readonly property var logMode: safetyPage._r("SDLOG_MODE")
                    Label { text: qsTr("Telemetry logging to vehicle storage:") }
                    ComboBox {
                        objectName: "telemetryLoggingCombo"
                        model: [qsTr("Disabled"), qsTr("Enabled")]
                        enabled: !!parent.logMode
                        currentIndex: parent.logMode && parent.logMode.rawValue >= 0 ? 1 : 0
                        onActivated: if (parent.logMode) parent.logMode.rawValue = index === 1 ? 0 : -1
                    }
                }
            }

            GroupBox {
                readonly property var hitl: safetyPage._p("SYS_HITL")
                visible: !!hitl
                title: qsTr("Hardware in the Loop Simulation")
                GridLayout {
                    columns: 2
                    Label { text: qsTr("HITL Enabled:") }
                    FactComboBox { objectName: "hitlCombo"; fact: safetyPage._p("SYS_HITL") }
                }
            }
        }
    }
}
