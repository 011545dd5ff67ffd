import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

import "APMServoChannels.js" as Servos

// Submarine lights: the output channels of the two lights and the number of brightness steps.
// Opening the page writes nothing; only a choice of the user does.
SetupPage {
    id: lightsPage
    pageComponent: pageComponent

    FactPanelController { id: controller }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _report: !!_vehicle
    // Firmware older than 3.5.2 stores a step size instead of the number of steps.
    readonly property bool _oldFirmware: !_vehicle || _vehicle.versionCompare(3, 5, 2) < 0
    readonly property int  _pwmRange: 1900 - 1100
    readonly property int  lights1Function: 59
    readonly property int  lights2Function: 60

    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _r(name) { return controller.getParameterFact(-1, name, _report) }

    readonly property var _brdPwmCount: _p("BRD_PWM_COUNT")
    readonly property int _lastChannel: Servos.lastOfferedChannel(_brdPwmCount ? _brdPwmCount.rawValue : 0)
    readonly property var _channelNames: Servos.channelNames(_lastChannel, qsTr("Disabled"), qsTr("Channel %1"))
    readonly property var _stepFact: _oldFirmware ? _r("JS_LIGHTS_STEP") : _r("JS_LIGHTS_STEPS")

    // The number of steps shown: old firmware's step size read as the first i from 1 to 10
    // with step >= range / i (10 below the smallest size); new firmware stores i itself.
    function stepsShown() {
        if (!_stepFact) {
            return -1
        }
        if (!_oldFirmware) {
            return _stepFact.rawValue
        }
        for (var i = 1; i <= 10; ++i) {
            if (_stepFact.rawValue >= _pwmRange / i) {
                return i
            }
        }
        return 10
    }

    function setSteps(steps) {
        if (!_stepFact || steps < 1 || steps > 10) {
            return
        }
        _stepFact.rawValue = _oldFirmware ? _pwmRange / steps : steps
    }

    function _channelIndex(servoFunction) {
        var channel = Servos.channelWithFunction(_p, servoFunction)
        return channel === 0 || channel > _lastChannel ? 0 : channel - Servos.firstChannel + 1
    }

    Component {
        id: pageComponent

        ColumnLayout {
            width: lightsPage.width
            spacing: ScreenTools.defaultFontPixelHeight

            GroupBox {
                title: qsTr("Light Output Channels")
                GridLayout {
                    columns: 2
                    Label { text: qsTr("Lights 1:") }
                    ComboBox {
                        objectName: "lights1Combo"
                        Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 20
                        model: lightsPage._channelNames
                        currentIndex: lightsPage._channelIndex(lightsPage.lights1Function)
                        onActivated: Servos.assign(lightsPage._p, lightsPage.lights1Function, index === 0 ? 0 : index + Servos.firstChannel - 1)
                    }
                    Label { text: qsTr("Lights 2:") }
                    ComboBox {
                        objectName: "lights2Combo"
                        Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 20
                        model: lightsPage._channelNames
                        currentIndex: lightsPage._channelIndex(lightsPage.lights2Function)
                        onActivated: Servos.assign(lightsPage._p, lightsPage.lights2Function, index === 0 ? 0 : index + Servos.firstChannel - 1)
                    }
                    Label { text: qsTr("Brightness Steps:") }
                    ComboBox {
                        objectName: "brightnessStepsCombo"
                        Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 20
                        model: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]
                        enabled: !!lightsPage._stepFact
                        currentIndex: lightsPage.stepsShown() - 1
                        onActivated: lightsPage.setSteps(index + 1)
                    }
                }
            }
        }
    }
}
