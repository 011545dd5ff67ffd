import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Vehicle 1.0

// PX4 multirotor tuning: rate, attitude, velocity and position controllers, one tab each.
// The autotune switch keeps its state from tab to tab.
ColumnLayout {
    id: multirotor

    property bool autotuneEnabled: true

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _report: !!_vehicle
    readonly property var  _setpoint: _vehicle ? _vehicle.setpoint : null
    readonly property var  _localPosition: _vehicle ? _vehicle.localPosition : null
    readonly property var  _localPositionSetpoint: _vehicle ? _vehicle.localPositionSetpoint : null

    FactPanelController { id: controller }

    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _group(group, name) { return group ? group.getFact(name) : null }
    function _pair(valueFact, setpointFact) {
        return [{ name: qsTr("Response"), value: valueFact }, { name: qsTr("Setpoint"), value: setpointFact }]
    }
    function _param(name, title, min, max, step, description) {
        return { title: title, param: name, description: description, min: min, max: max, step: step }
    }

    TabBar {
        id: tabs
        Layout.fillWidth: true
        TabButton { text: qsTr("Rate Controller") }
        TabButton { text: qsTr("Attitude Controller") }
        TabButton { text: qsTr("Velocity Controller") }
        TabButton { text: qsTr("Position Controller") }
    }

    Loader {
        id: tabLoader
        Layout.fillWidth: true
        Layout.fillHeight: true
        sourceComponent: [ratePage, attitudePage, velocityPage, positionPage][tabs.currentIndex]
    }

    Component {
        id: ratePage
        ColumnLayout {
            readonly property var airmode: multirotor._p("MC_AIRMODE")
            readonly property var thrustCurve: multirotor._p("THR_MDL_FAC")
            RowLayout {
                visible: !!parent.airmode
                Label {
                    text: qsTr("Airmode") + " (<a href=\"https://docs.px4.io/main/en/config_mc/pid_tuning_guide_multicopter.html#airmode-mixer-saturation\">?</a>)"
                    textFormat: Text.StyledText
                    onLinkActivated: Qt.openUrlExternally(link)
                }
                FactComboBox { fact: parent.parent.airmode }
            }
            RowLayout {
                visible: !!parent.thrustCurve
                Label {
                    text: qsTr("Thrust curve") + " (<a href=\"https://docs.px4.io/main/en/config_mc/pid_tuning_guide_multicopter.html#thrust-curve\">?</a>)"
                    textFormat: Text.StyledText
                    onLinkActivated: Qt.openUrlExternally(link)
                }
                FactTextField { fact: parent.parent.thrustCurve }
            }
            PIDTuning {
                Layout.fillWidth: true
                Layout.fillHeight: true
                title: qsTr("Rate")
                unit: qsTr("deg/s")
                tuningMode: Vehicle.ModeRateAndAttitude
                chartDisplaySec: 3
                showAutoModeChange: true
                showAutoTune: true
                autotuneEnabled: multirotor.autotuneEnabled
                onAutotuneEnabledChanged: multirotor.autotuneEnabled = autotuneEnabled
                axes: {
                    var v = multirotor._vehicle
                    var sp = multirotor._setpoint
                    var description = qsTr("Increase to make the vehicle react more aggressively; decrease when it oscillates.")
                    return [
                        { name: qsTr("Roll"), plot: multirotor._pair(v ? v.rollRate : null, multirotor._group(sp, "rollRate")), params: [
                            multirotor._param("MC_ROLLRATE_K", qsTr("Overall Multiplier (MC_ROLLRATE_K)"), 0.3, 3, 0.05, qsTr("Multiplier for P, I and D gains: increase for more responsiveness, reduce if the rates overshoot (and increasing D does not help).")),
                            multirotor._param("MC_ROLLRATE_D", qsTr("Differential Gain (MC_ROLLRATE_D)"), 0.0004, 0.01, 0.0002, qsTr("Damping: increase to reduce overshoots and oscillations, but not higher than really needed.")),
                            multirotor._param("MC_ROLLRATE_I", qsTr("Integral Gain (MC_ROLLRATE_I)"), 0.1, 0.5, 0.025, qsTr("Generally does not need much adjustment, reduce this when seeing slow oscillations.")) ] },
                        { name: qsTr("Pitch"), plot: multirotor._pair(v ? v.pitchRate : null, multirotor._group(sp, "pitchRate")), params: [
                            multirotor._param("MC_PITCHRATE_K", qsTr("Overall Multiplier (MC_PITCHRATE_K)"), 0.3, 3, 0.05, qsTr("Multiplier for P, I and D gains: increase for more responsiveness, reduce if the rates overshoot (and increasing D does not help).")),
                            multirotor._param("MC_PITCHRATE_D", qsTr("Differential Gain (MC_PITCHRATE_D)"), 0.0004, 0.01, 0.0002, qsTr("Damping: increase to reduce overshoots and oscillations, but not higher than really needed.")),
                            multirotor._param("MC_PITCHRATE_I", qsTr("Integral Gain (MC_PITCHRATE_I)"), 0.1, 0.5, 0.025, qsTr("Generally does not need much adjustment, reduce this when seeing slow oscillations.")) ] },
                        { name: qsTr("Yaw"), plot: multirotor._pair(v ? v.yawRate : null, multirotor._group(sp, "yawRate")), params: [
                            multirotor._param("MC_YAWRATE_K", qsTr("Overall Multiplier (MC_YAWRATE_K)"), 0.3, 3, 0.05, qsTr("Multiplier for P, I and D gains: increase for more responsiveness, reduce if the rates overshoot (and increasing D does not help).")),
                            multirotor._param("MC_YAWRATE_I", qsTr("Integral Gain (MC_YAWRATE_I)"), 0.04, 0.4, 0.02, qsTr("Generally does not need much adjustment, reduce this when seeing slow oscillations.")) ] }
                    ]
                }
            }
        }
    }

    Component {
        id: attitudePage
        PIDTuning {
            title: qsTr("Attitude")
            unit: qsTr("deg")
            tuningMode: Vehicle.ModeRateAndAttitude
            showAutoModeChange: true
            showAutoTune: true
            autotuneEnabled: multirotor.autotuneEnabled
            onAutotuneEnabledChanged: multirotor.autotuneEnabled = autotuneEnabled
            axes: {
                var v = multirotor._vehicle
                var sp = multirotor._setpoint
                var description = qsTr("Increase for more responsiveness, reduce if the attitude overshoots.")
                return [
                    { name: qsTr("Roll"), plot: multirotor._pair(v ? v.roll : null, multirotor._group(sp, "roll")), params: [
                        multirotor._param("MC_ROLL_P", qsTr("Proportional Gain (MC_ROLL_P)"), 1, 14, 0.5, description) ] },
                    { name: qsTr("Pitch"), plot: multirotor._pair(v ? v.pitch : null, multirotor._group(sp, "pitch")), params: [
                        multirotor._param("MC_PITCH_P", qsTr("Proportional Gain (MC_PITCH_P)"), 1, 14, 0.5, description) ] },
                    { name: qsTr("Yaw"), plot: multirotor._pair(v ? v.heading : null, multirotor._group(sp, "yaw")), params: [
                        multirotor._param("MC_YAW_P", qsTr("Proportional Gain (MC_YAW_P)"), 1, 5, 0.1, description) ] }
                ]
            }
        }
    }

    Component {
        id: velocityPage
        ColumnLayout {
            readonly property var posMode: multirotor._p("MPC_POS_MODE")
            RowLayout {
                visible: !!parent.posMode
                Label { text: qsTr("Position control mode (set this to 'simple' during tuning):") }
                FactComboBox { fact: parent.parent.posMode }
            }
            PIDTuning {
                Layout.fillWidth: true
                Layout.fillHeight: true
                title: qsTr("Velocity")
                unit: qsTr("m/s")
                tuningMode: Vehicle.ModeVelocityAndPosition
                axes: {
                    var lp = multirotor._localPosition
                    var lps = multirotor._localPositionSetpoint
                    return [
                        { name: qsTr("Horizontal"), plotTitle: qsTr("Horizontal (Y direction, sidewards)"),
                          plot: multirotor._pair(multirotor._group(lp, "vy"), multirotor._group(lps, "vy")), params: [
                            multirotor._param("MPC_XY_VEL_P_ACC", qsTr("Proportional gain (MPC_XY_VEL_P_ACC)"), 1.2, 5, 0.05, qsTr("Increase for more responsiveness, reduce if the velocity overshoots (and increasing D does not help).")),
                            multirotor._param("MPC_XY_VEL_I_ACC", qsTr("Integral gain (MPC_XY_VEL_I_ACC)"), 0.2, 10, 0.2, qsTr("Increase to reduce steady-state error (e.g. wind).")),
                            multirotor._param("MPC_XY_VEL_D_ACC", qsTr("Differential gain (MPC_XY_VEL_D_ACC)"), 0.1, 2, 0.05, qsTr("Damping: increase to reduce overshoots and oscillations, but not higher than really needed.")) ] },
                        { name: qsTr("Vertical"), plot: multirotor._pair(multirotor._group(lp, "vz"), multirotor._group(lps, "vz")), params: [
                            multirotor._param("MPC_Z_VEL_P_ACC", qsTr("Proportional gain (MPC_Z_VEL_P_ACC)"), 2, 15, 0.5, qsTr("Increase for more responsiveness, reduce if the velocity overshoots (and increasing D does not help).")),
                            multirotor._param("MPC_Z_VEL_I_ACC", qsTr("Integral gain (MPC_Z_VEL_I_ACC)"), 0.2, 3, 0.05, qsTr("Increase to reduce steady-state error.")),
                            multirotor._param("MPC_Z_VEL_D_ACC", qsTr("Differential gain (MPC_Z_VEL_D_ACC)"), 0, 2, 0.05, qsTr("Damping: increase to reduce overshoots and oscillations, but not higher than really needed.")) ] }
                    ]
                }
            }
        }
    }

    Component {
        id: positionPage
        ColumnLayout {
            readonly property var posMode: multirotor._p("MPC_POS_MODE")
            RowLayout {
                visible: !!parent.posMode
                Label { text: qsTr("Position control mode (set this to 'simple' during tuning):") }
                FactComboBox { fact: parent.parent.posMode }
            }
            PIDTuning {
                Layout.fillWidth: true
                Layout.fillHeight: true
                title: qsTr("Position")
                unit: qsTr("m")
                tuningMode: Vehicle.ModeVelocityAndPosition
                chartDisplaySec: 50
                axes: {
                    var lp = multirotor._localPosition
                    var lps = multirotor._localPositionSetpoint
                    var description = qsTr("Increase for more responsiveness, reduce if the position overshoots (there is only a setpoint when hovering, i.e. when centering the stick).")
                    return [
                        { name: qsTr("Horizontal"), plotTitle: qsTr("Horizontal (Y direction, sidewards)"),
                          plot: multirotor._pair(multirotor._group(lp, "y"), multirotor._group(lps, "y")), params: [
                            multirotor._param("MPC_XY_P", qsTr("Proportional gain (MPC_XY_P)"), 0, 2, 0.05, description) ] },
                        { name: qsTr("Vertical"), plot: multirotor._pair(multirotor._group(lp, "z"), multirotor._group(lps, "z")), params: [
                            multirotor._param("MPC_Z_P", qsTr("Proportional gain (MPC_Z_P)"), 0, 2, 0.05, description) ] }
                    ]
                }
            }
        }
    }
}
