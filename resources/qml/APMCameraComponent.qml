import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

import "APMServoChannels.js" as Servos

// ArduPilot camera gimbal: per axis its output channel, RC input, stabilisation, angle and
// servo limits; the gimbal type and default mode. The submarine variant reads the outputs
// through the renamed parameter names and offers channels 5 to 14.
SetupPage {
    id: cameraPage
    pageComponent: pageComponent

    property bool subVariant: false

    FactPanelController { id: controller }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _report: !!_vehicle
    readonly property string _outputPrefix: subVariant ? "r." : ""
    property bool _loaded: false
    property bool _showAll: !subVariant

    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _r(name) { return controller.getParameterFact(-1, name, _report) }

    readonly property var _brdPwmCount: _p("BRD_PWM_COUNT")
    readonly property int _lastChannel: subVariant ? Servos.lastChannel
                                                   : Servos.lastOfferedChannel(_brdPwmCount ? _brdPwmCount.rawValue : 0)
    readonly property var _channelNames: Servos.channelNames(_lastChannel, qsTr("Disabled"), qsTr("Channel %1"))
    readonly property bool _reverseIsBool: !!_p("RC5_REVERSED")
    // ArduPilot 4.3 and later name the first mount MNT1_ (angle limits MNT1_PITCH_MIN and so on,
    // no per-axis stabilisation) and take its RC inputs from the RC<n>_OPTION functions 212 to
    // 214; earlier firmware has MNT_ with MNT_RC_IN_<axis> and MNT_STAB_<axis>.
    readonly property bool _mount1: !_p("MNT_RC_IN_PAN") && !!_p("MNT1_TYPE")
    readonly property string _mountPrefix: _mount1 ? "MNT1_" : "MNT_"
    readonly property var _defaultMode: _p(_mountPrefix + "DEFLT_MODE")
    // ArduPilot 4.3 and later list only MNT1_TYPE until a type is chosen (and the autopilot
    // rebooted): the type is offered whenever it exists, so that a gimbal can be set up at all.
    readonly property var _mountType: _p(_mountPrefix + "TYPE")
    readonly property var _cameraType: _p("CAM1_TYPE")

    readonly property var _axes: _mount1 ? [
        { name: qsTr("Tilt"), servoFunction: 7, rcOption: 213, input: "", stab: "", angMin: "MNT1_PITCH_MIN", angMax: "MNT1_PITCH_MAX" },
        { name: qsTr("Roll"), servoFunction: 8, rcOption: 212, input: "", stab: "", angMin: "MNT1_ROLL_MIN", angMax: "MNT1_ROLL_MAX" },
        { name: qsTr("Pan"),  servoFunction: 6, rcOption: 214, input: "", stab: "", angMin: "MNT1_YAW_MIN", angMax: "MNT1_YAW_MAX" }
    ] : [
        { name: qsTr("Tilt"), servoFunction: 7, rcOption: 0, input: "MNT_RC_IN_TILT", stab: "MNT_STAB_TILT", angMin: "MNT_ANGMIN_TIL", angMax: "MNT_ANGMAX_TIL" },
        { name: qsTr("Roll"), servoFunction: 8, rcOption: 0, input: "MNT_RC_IN_ROLL", stab: "MNT_STAB_ROLL", angMin: "MNT_ANGMIN_ROL", angMax: "MNT_ANGMAX_ROL" },
        { name: qsTr("Pan"),  servoFunction: 6, rcOption: 0, input: "MNT_RC_IN_PAN",  stab: "MNT_STAB_PAN",  angMin: "MNT_ANGMIN_PAN", angMax: "MNT_ANGMAX_PAN" }
    ]

    // RC inputs of the MNT1_ mount: the transmitter channels whose RC<n>_OPTION exists.
    readonly property int _lastRcChannel: 16
    function _rcOption(channel) { return _p("RC" + channel + "_OPTION") }
    readonly property var _rcChannels: {
        var channels = []
        for (var channel = 1; channel <= _lastRcChannel; channel++) {
            if (_rcOption(channel)) {
                channels.push(channel)
            }
        }
        return channels
    }
    readonly property var _rcChannelNames: {
        var names = [qsTr("Disabled")]
        for (var i = 0; i < _rcChannels.length; i++) {
            names.push(qsTr("Channel %1").arg(_rcChannels[i]))
        }
        return names
    }
    // The position in _rcChannelNames of the channel that carries the option, 0 for none.
    function _rcInputIndex(option) {
        for (var i = 0; i < _rcChannels.length; i++) {
            var fact = _rcOption(_rcChannels[i])
            if (fact && fact.rawValue === option) {
                return i + 1
            }
        }
        return 0
    }
    // The option leaves every other channel, then goes to the chosen one (index 0: none); an
    // RC input means RC targeting.
    function _assignRcInput(option, index) {
        var chosen = index > 0 ? _rcChannels[index - 1] : 0
        for (var i = 0; i < _rcChannels.length; i++) {
            var fact = _rcOption(_rcChannels[i])
            if (fact && fact.rawValue === option && _rcChannels[i] !== chosen) {
                fact.rawValue = 0
            }
        }
        if (chosen !== 0) {
            var chosenFact = _rcOption(chosen)
            if (chosenFact && chosenFact.rawValue !== option) {
                chosenFact.rawValue = option
            }
            _rcTargeting()
        }
    }

    function _servo(channel, suffix) { return _p(_outputPrefix + "SERVO" + channel + "_" + suffix) }

    Component.onCompleted: _loaded = true

    // A new RC input of any axis switches the gimbal to RC targeting.
    Connections {
        target: cameraPage._p("MNT_RC_IN_TILT")
        ignoreUnknownSignals: true
        function onRawValueChanged() { cameraPage._rcTargeting() }
    }
    Connections {
        target: cameraPage._p("MNT_RC_IN_ROLL")
        ignoreUnknownSignals: true
        function onRawValueChanged() { cameraPage._rcTargeting() }
    }
    Connections {
        target: cameraPage._p("MNT_RC_IN_PAN")
        ignoreUnknownSignals: true
        function onRawValueChanged() { cameraPage._rcTargeting() }
    }
    function _rcTargeting() {
        if (_defaultMode && _defaultMode.rawValue !== 3) {
            _defaultMode.rawValue = 3
        }
    }

    Component {
        id: pageComponent

        ColumnLayout {
            width: cameraPage.width
            spacing: ScreenTools.defaultFontPixelHeight

            CheckBox {
                objectName: "showAllSettings"
                visible: cameraPage.subVariant
                text: qsTr("Show all settings (advanced)")
                checked: cameraPage._showAll
                onClicked: cameraPage._showAll = checked
            }

            // ArduSub 3.5.2 added the tilt speed and later firmware dropped it again: the row shows
            // only where the parameter exists.
            RowLayout {
                objectName: "tiltSpeedRow"
                readonly property var speed: cameraPage.subVariant ? cameraPage._p("MNT_JSTICK_SPD") : null
                visible: !!speed && !!cameraPage._vehicle && cameraPage._vehicle.versionCompare(3, 5, 2) >= 0
                Label { text: qsTr("Camera mount tilt speed:") }
                Slider {
                    objectName: "tiltSpeedSlider"
                    from: 10
                    to: 127
                    stepSize: parent.speed && parent.speed.increment > 0 ? parent.speed.increment : 1
                    value: parent.speed ? parent.speed.rawValue : 10
                    onMoved: if (cameraPage._loaded && parent.speed) parent.speed.rawValue = value
                }
            }

            Flow {
                Layout.fillWidth: true
                spacing: ScreenTools.defaultFontPixelWidth
                visible: cameraPage._showAll

                Repeater {
                    model: cameraPage._axes

                    GroupBox {
                        id: axisBox
                        objectName: "gimbalAxis_" + modelData.servoFunction
                        title: qsTr("Gimbal ") + modelData.name
                        readonly property int  channel: Servos.channelWithFunction(cameraPage._p, modelData.servoFunction, cameraPage._outputPrefix)
                        readonly property bool axisEnabled: channel !== 0
                        readonly property var  reversed: axisEnabled ? cameraPage._servo(channel, "REVERSED") : null

                        GridLayout {
                            columns: 3
                            Label { text: qsTr("Output channel:") }
                            ComboBox {
                                objectName: "outputChannelCombo"
                                Layout.columnSpan: 2
                                model: cameraPage._channelNames
                                currentIndex: axisBox.channel === 0 || axisBox.channel > cameraPage._lastChannel ? 0 : axisBox.channel - 4
                                onActivated: Servos.assign(cameraPage._p, modelData.servoFunction, index === 0 ? 0 : index + 4, cameraPage._outputPrefix)
                            }
                            Label { text: qsTr("Input channel:") }
                            FactComboBox {
                                visible: !cameraPage._mount1
                                Layout.columnSpan: 2
                                fact: cameraPage._mount1 ? null : cameraPage._r(modelData.input)
                                enabled: axisBox.axisEnabled && !!fact
                            }
                            ComboBox {
                                objectName: "rcInputCombo"
                                visible: cameraPage._mount1
                                Layout.columnSpan: 2
                                model: cameraPage._mount1 ? cameraPage._rcChannelNames : []
                                currentIndex: cameraPage._mount1 ? cameraPage._rcInputIndex(modelData.rcOption) : -1
                                enabled: axisBox.axisEnabled
                                onActivated: cameraPage._assignRcInput(modelData.rcOption, index)
                            }
                            CheckBox {
                                Layout.columnSpan: 3
                                visible: !cameraPage._mount1
                                objectName: "stabilizeCheckBox"
                                readonly property var stab: modelData.stab !== "" ? cameraPage._p(modelData.stab) : null
                                text: qsTr("Stabilize")
                                enabled: axisBox.axisEnabled && !!stab
                                checked: !!stab && stab.rawValue === 1
                                onClicked: if (stab) stab.rawValue = checked ? 1 : 0
                            }
                            Label { text: qsTr("Gimbal angle limits:") }
                            FactTextField { objectName: "angleMinField"; fact: cameraPage._p(modelData.angMin); enabled: axisBox.axisEnabled && !!fact }
                            FactTextField { objectName: "angleMaxField"; fact: cameraPage._p(modelData.angMax); enabled: axisBox.axisEnabled && !!fact }
                            Label { text: qsTr("Servo PWM limits:") }
                            FactTextField { fact: axisBox.axisEnabled ? cameraPage._servo(axisBox.channel, "MIN") : null; enabled: !!fact }
                            FactTextField { fact: axisBox.axisEnabled ? cameraPage._servo(axisBox.channel, "MAX") : null; enabled: !!fact }
                            CheckBox {
                                Layout.columnSpan: 3
                                objectName: "servoReverseCheckBox"
                                text: qsTr("Servo reverse")
                                enabled: !!axisBox.reversed
                                checked: !!axisBox.reversed && (cameraPage._reverseIsBool ? axisBox.reversed.rawValue === 1 : axisBox.reversed.rawValue === -1)
                                onClicked: {
                                    if (axisBox.reversed) {
                                        axisBox.reversed.rawValue = cameraPage._reverseIsBool ? (checked ? 1 : 0) : (checked ? -1 : 1)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            GroupBox {
                objectName: "gimbalSettings"
                visible: !!cameraPage._defaultMode || !!cameraPage._mountType
                title: qsTr("Gimbal Settings")
                GridLayout {
                    columns: 2
                    Label { text: qsTr("Type:"); visible: !!cameraPage._mountType }
                    FactComboBox { objectName: "gimbalType"; visible: !!cameraPage._mountType; fact: cameraPage._mountType; Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 24 }
                    Label { Layout.columnSpan: 2; visible: !!cameraPage._mountType; text: qsTr("Gimbal Type changes takes affect next reboot of autopilot") }
                    Label { text: qsTr("Default Mode:"); visible: !!cameraPage._defaultMode }
                    FactComboBox { objectName: "gimbalDefaultMode"; visible: !!cameraPage._defaultMode; fact: cameraPage._defaultMode; Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 24 }
                }
            }

            // The camera of ArduPilot 4.3 and later.
            GroupBox {
                objectName: "cameraSettings"
                visible: !cameraPage.subVariant && !!cameraPage._cameraType
                title: qsTr("Camera Settings")
                ColumnLayout {
                    FactEditRow { label: qsTr("Camera type:"); fact: cameraPage._cameraType }
                    Label { text: qsTr("Camera type changes take effect at the next reboot of the autopilot") }
                }
            }
        }
    }
}
