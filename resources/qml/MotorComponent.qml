import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// Motor test: one slider per motor (and "All"), enabled by a safety switch; a slider's value
// spins its motor for 3 s, after which the slider returns to 0 (which stops the motor).
SetupPage {
    id: motorPage
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }
    pageComponent: pageComponent

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    // The vehicle's motor count; a page that knows better (from its firmware's parameters) sets it.
    property int           motorCount: _vehicle ? _vehicle.motorCount : -1
    readonly property int  _motorCount: motorCount
    // Outputs other than numbered motors (a rover's throttle and steering): a list of
    // { label, motor }, the motor being the test's number for that output; null for motors.
    property var           motorOutputs: null
    // Shown when motorOutputs is an empty list.
    property string        noOutputsText: ""
    readonly property bool _namedOutputs: !!motorOutputs
    readonly property bool _unknownMotorCount: !_namedOutputs && _motorCount === -1
    readonly property int  _sliderCount: _namedOutputs ? motorOutputs.length
                                                       : _unknownMotorCount ? 8 : Math.max(0, _motorCount)
    readonly property int  _motorTimeoutSecs: 3
    // ArduPilot names its motors by letter (the page's motorIndexToLetter).
    property bool          letteredMotors: false

    function motorLabel(index) {
        if (_namedOutputs) {
            return index < motorOutputs.length ? motorOutputs[index].label : ""
        }
        return letteredMotors && vehicleComponent && vehicleComponent.motorIndexToLetter
                ? vehicleComponent.motorIndexToLetter(index) : String(index + 1)
    }

    Component {
        id: pageComponent

        ColumnLayout {
            id: content
            spacing: ScreenTools.defaultFontPixelHeight

            function _motorValue(motor, value) {
                if (motorPage._vehicle) {
                    motorPage._vehicle.motorTest(motor, value, value === 0 ? 0 : motorPage._motorTimeoutSecs, true)
                }
            }

            function _zeroAll() {
                for (var i = 0; i < sliderRepeater.count; i++) {
                    sliderRepeater.itemAt(i).reset()
                }
                allSlider.value = 0
            }

            Label {
                visible: motorPage._unknownMotorCount
                text: qsTr("Warning: Unable to determine motor count")
                color: vyrPal.warningText
            }
            Label {
                objectName: "noMotorOutputs"
                Layout.fillWidth: true
                visible: motorPage._namedOutputs && motorPage._sliderCount === 0
                wrapMode: Text.WordWrap
                text: motorPage.noOutputsText
                color: vyrPal.warningText
            }

            RowLayout {
                spacing: ScreenTools.defaultFontPixelWidth * 2

                Repeater {
                    id: sliderRepeater
                    model: motorPage._sliderCount

                    ColumnLayout {
                        id: motorColumn
                        // A row about to go with a shorter list reads no entry beyond its end.
                        readonly property int motor: motorPage._namedOutputs ? (index < motorPage.motorOutputs.length ? motorPage.motorOutputs[index].motor : 0)
                                                                             : index + 1

                        function reset() {
                            resetTimer.stop()
                            if (slider.value !== 0) {
                                slider.value = 0
                                content._motorValue(motor, 0)
                            }
                        }

                        Label { objectName: "motorLabel" + motorColumn.motor; Layout.alignment: Qt.AlignHCenter; text: motorPage.motorLabel(index) }
                        Slider {
                            id: slider
                            objectName: "motorSlider" + motorColumn.motor
                            orientation: Qt.Vertical
                            from: 0
                            to: 100
                            stepSize: 1
                            live: false
                            enabled: safetySwitch.checked
                            Layout.preferredHeight: ScreenTools.defaultFontPixelHeight * 10
                            // Reported once, on release.
                            onPressedChanged: {
                                if (!pressed) {
                                    motorColumn.setValue(value)
                                }
                            }
                        }
                        Timer {
                            id: resetTimer
                            interval: motorPage._motorTimeoutSecs * 1000
                            onTriggered: {
                                slider.value = 0
                                allSlider.value = 0
                                content._motorValue(motorColumn.motor, 0)
                            }
                        }
                        function setValue(value) {
                            slider.value = value
                            content._motorValue(motor, value)
                            if (value !== 0) {
                                resetTimer.restart()
                            }
                        }
                    }
                }

                ColumnLayout {
                    Label { Layout.alignment: Qt.AlignHCenter; text: qsTr("All") }
                    Slider {
                        id: allSlider
                        orientation: Qt.Vertical
                        from: 0
                        to: 100
                        stepSize: 1
                        live: false
                        enabled: safetySwitch.checked
                        Layout.preferredHeight: ScreenTools.defaultFontPixelHeight * 10
                        onPressedChanged: {
                            if (!pressed) {
                                for (var i = 0; i < sliderRepeater.count; i++) {
                                    sliderRepeater.itemAt(i).setValue(value)
                                }
                            }
                        }
                    }
                }
            }

            Switch {
                id: safetySwitch
                objectName: "motorSafetySwitch"
                text: checked ? qsTr("Careful: Motor sliders are enabled")
                              : qsTr("Propellers are removed - Enable motor sliders")
                onCheckedChanged: {
                    if (!checked) {
                        content._zeroAll()
                    }
                }
            }

            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Moving the sliders will causes the motors to spin. Make sure you remove all props.")
            }
        }
    }
}
