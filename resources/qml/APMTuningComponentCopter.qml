import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0
import Tarvelin.Vehicle 1.0

// ArduCopter tuning: basic sensitivity sliders, the autotune switch channel and in-flight
// tuning; the "Advanced" check box shows the rate controller tuning chart instead.
SetupPage {
    id: tuningPage
    VyrPalette { id: vyrPal; colorGroupEnabled: tuningPage.enabled }
    pageComponent: pageComponent
    showAdvanced: !ScreenTools.isMobile

    FactPanelController { id: controller }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _report: !!_vehicle
    property bool _loaded: false

    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _r(name) { return controller.getParameterFact(-1, name, _report) }

    readonly property int autotuneOption: 17

    // The first channel of 7 to 12 whose option is AutoTune, else 0.
    function autotuneChannel() {
        for (var channel = 7; channel <= 12; ++channel) {
            var option = _p("r.RC" + channel + "_OPTION")
            if (option && option.rawValue === autotuneOption) {
                return channel
            }
        }
        return 0
    }

    function setAutotuneChannel(channel) {
        for (var c = 7; c <= 12; ++c) {
            var option = _p("r.RC" + c + "_OPTION")
            if (option && option.rawValue === autotuneOption && c !== channel) {
                option.rawValue = 0
            }
        }
        if (channel >= 7 && channel <= 12) {
            var chosen = _p("r.RC" + channel + "_OPTION")
            if (chosen) {
                chosen.rawValue = autotuneOption
            }
        }
    }

    Component.onCompleted: _loaded = true

    // ": <value>" of a slider's parameter (the vehicle's value, also where the slider's range
    // cannot show it), rounded to 5 decimal places; empty without the parameter.
    function valueText(fact) {
        return fact ? ": " + Number(Number(fact.rawValue).toFixed(5)).toString() : ""
    }

    Component {
        id: pageComponent

        Loader {
            width: tuningPage.width
            sourceComponent: tuningPage.advanced ? advancedTuning : basicTuning
        }
    }

    Component {
        id: basicTuning

        ColumnLayout {
            spacing: ScreenTools.defaultFontPixelHeight

            GroupBox {
                title: qsTr("Basic Tuning")
                Layout.fillWidth: true

                ColumnLayout {
                    id: basic
                    width: parent.width
                    readonly property var rollP: tuningPage._r("ATC_RAT_RLL_P")
                    readonly property var rollI: tuningPage._r("ATC_RAT_RLL_I")
                    readonly property var pitchP: tuningPage._r("ATC_RAT_PIT_P")
                    readonly property var pitchI: tuningPage._r("ATC_RAT_PIT_I")
                    readonly property var accZP: tuningPage._r("PSC_ACCZ_P")
                    readonly property var accZI: tuningPage._r("PSC_ACCZ_I")
                    readonly property var inputTc: tuningPage._p("ATC_INPUT_TC")
                    readonly property var spinArm: tuningPage._r("MOT_SPIN_ARM")
                    readonly property var spinMin: tuningPage._r("MOT_SPIN_MIN")

                    Label { objectName: "rollPitchSensitivityLabel"; text: qsTr("Roll/Pitch Sensitivity") + tuningPage.valueText(basic.rollP) }
                    Slider {
                        objectName: "rollPitchSensitivity"
                        Layout.fillWidth: true
                        from: 0.08; to: 0.4; stepSize: 0.01
                        value: basic.rollP ? basic.rollP.rawValue : from
                        enabled: !!basic.rollP
                        onMoved: {
                            if (!tuningPage._loaded) return
                            for (var f of [basic.rollP, basic.rollI, basic.pitchP, basic.pitchI]) {
                                if (f) f.rawValue = value
                            }
                        }
                    }
                    Label { objectName: "climbSensitivityLabel"; text: qsTr("Climb Sensitivity") + tuningPage.valueText(basic.accZP) }
                    Slider {
                        objectName: "climbSensitivity"
                        Layout.fillWidth: true
                        from: 0.3; to: 1.0; stepSize: 0.02
                        value: basic.accZP ? basic.accZP.rawValue : from
                        enabled: !!basic.accZP
                        onMoved: {
                            if (!tuningPage._loaded) return
                            if (basic.accZP) basic.accZP.rawValue = value
                            if (basic.accZI) basic.accZI.rawValue = 2 * value
                        }
                    }
                    Label { visible: !!basic.inputTc; text: qsTr("RC Roll/Pitch Feel") + tuningPage.valueText(basic.inputTc) }
                    Slider {
                        visible: !!basic.inputTc
                        Layout.fillWidth: true
                        from: basic.inputTc ? Number(basic.inputTc.min) : 0
                        to: basic.inputTc ? Number(basic.inputTc.max) : 1
                        stepSize: basic.inputTc && basic.inputTc.increment > 0 ? basic.inputTc.increment : 0.01
                        value: basic.inputTc ? basic.inputTc.rawValue : 0
                        onMoved: if (tuningPage._loaded && basic.inputTc) basic.inputTc.rawValue = value
                    }
                    Label { objectName: "spinArmLabel"; text: qsTr("Spin While Armed") + tuningPage.valueText(basic.spinArm) }
                    Slider {
                        Layout.fillWidth: true
                        from: 0; to: Math.max(0.3, basic.spinArm ? basic.spinArm.rawValue : 0); stepSize: 0.01
                        value: basic.spinArm ? basic.spinArm.rawValue : 0
                        enabled: !!basic.spinArm
                        onMoved: if (tuningPage._loaded && basic.spinArm) basic.spinArm.rawValue = value
                    }
                    Label { objectName: "spinMinLabel"; text: qsTr("Minimum Thrust") + tuningPage.valueText(basic.spinMin) }
                    Slider {
                        Layout.fillWidth: true
                        from: 0; to: Math.max(0.3, basic.spinMin ? basic.spinMin.rawValue : 0); stepSize: 0.01
                        value: basic.spinMin ? basic.spinMin.rawValue : 0
                        enabled: !!basic.spinMin
                        onMoved: if (tuningPage._loaded && basic.spinMin) basic.spinMin.rawValue = value
                    }
                    Label {
                        visible: !!basic.spinMin && !!basic.spinArm && basic.spinMin.rawValue < basic.spinArm.rawValue
                        color: vyrPal.warningText
                        text: qsTr("Warning: This setting should be higher than 'Spin While Armed'")
                    }
                }
            }

            GroupBox {
                title: qsTr("AutoTune")
                Layout.fillWidth: true
                GridLayout {
                    columns: 2
                    Label { text: qsTr("Axes to AutoTune:") }
                    FactBitmask { Layout.fillWidth: true; fact: tuningPage._r("AUTOTUNE_AXES") }
                    Label { text: qsTr("Channel for AutoTune switch:") }
                    ComboBox {
                        objectName: "autotuneChannelCombo"
                        model: [qsTr("None"), qsTr("Channel 7"), qsTr("Channel 8"), qsTr("Channel 9"),
                                qsTr("Channel 10"), qsTr("Channel 11"), qsTr("Channel 12")]
                        currentIndex: {
                            var channel = tuningPage.autotuneChannel()
                            return channel === 0 ? 0 : channel - 6
                        }
                        onActivated: tuningPage.setAutotuneChannel(index === 0 ? 0 : index + 6)
                    }
                }
            }

            GroupBox {
                title: qsTr("In Flight Tuning")
                Layout.fillWidth: true
                GridLayout {
                    columns: 2
                    Label { text: qsTr("RC Channel 6 Option (Tuning):") }
                    FactComboBox { fact: tuningPage._r("TUNE"); Layout.preferredWidth: Math.max(ScreenTools.defaultFontPixelWidth * 30, fitWidth) }
                    Label { text: qsTr("Min:") }
                    FactTextField { objectName: "tuneMinField"; fact: tuningPage._r("r.TUNE_MIN") }
                    Label { text: qsTr("Max:") }
                    FactTextField { objectName: "tuneMaxField"; fact: tuningPage._r("r.TUNE_MAX") }
                }
            }
        }
    }

    Component {
        id: advancedTuning

        PIDTuning {
            height: Math.max(ScreenTools.defaultFontPixelHeight * 30, tuningPage.height * 0.7)
            title: qsTr("Rate")
            unit: qsTr("deg/s")
            tuningMode: Vehicle.ModeDisabled
            chartDisplaySec: 3
            axes: {
                var v = tuningPage._vehicle
                var setpoint = v ? v.setpoint : null
                function plot(rate, name) {
                    return [{ name: qsTr("Response"), value: v ? v[rate] : null },
                            { name: qsTr("Setpoint"), value: setpoint ? setpoint.getFact(rate) : null }]
                }
                return [
                    { name: qsTr("Roll"), plot: plot("rollRate"), params: [
                        { title: qsTr("Roll axis angle controller P gain"), param: "ATC_ANG_RLL_P", description: "", min: 3, max: 12, step: 1 },
                        { title: qsTr("Roll axis rate controller P gain"), param: "ATC_RAT_RLL_P", description: "", min: 0.001, max: 0.5, step: 0.025 },
                        { title: qsTr("Roll axis rate controller I gain"), param: "ATC_RAT_RLL_I", description: "", min: 0.01, max: 2, step: 0.05 },
                        { title: qsTr("Roll axis rate controller D gain"), param: "ATC_RAT_RLL_D", description: "", min: 0.0, max: 0.05, step: 0.001 } ] },
                    { name: qsTr("Pitch"), plot: plot("pitchRate"), params: [
                        { title: qsTr("Pitch axis angle controller P gain"), param: "ATC_ANG_PIT_P", description: "", min: 3, max: 12, step: 1 },
                        { title: qsTr("Pitch axis rate controller P gain"), param: "ATC_RAT_PIT_P", description: "", min: 0.001, max: 0.5, step: 0.025 },
                        { title: qsTr("Pitch axis rate controller I gain"), param: "ATC_RAT_PIT_I", description: "", min: 0.01, max: 2, step: 0.05 },
                        { title: qsTr("Pitch axis rate controller D gain"), param: "ATC_RAT_PIT_D", description: "", min: 0.0, max: 0.05, step: 0.001 } ] },
                    { name: qsTr("Yaw"), plot: plot("yawRate"), params: [
                        { title: qsTr("Yaw axis angle controller P gain"), param: "ATC_ANG_YAW_P", description: "", min: 3, max: 12, step: 1 },
                        { title: qsTr("Yaw axis rate controller P gain"), param: "ATC_RAT_YAW_P", description: "", min: 0.1, max: 2.5, step: 0.05 },
                        { title: qsTr("Yaw axis rate controller I gain"), param: "ATC_RAT_YAW_I", description: "", min: 0.01, max: 1, step: 0.05 } ] }
                ]
            }
        }
    }
}
