import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// Submarine motor test: one slider per thruster resting at neutral (50), a switch that arms the
// vehicle, and the automatic thruster direction detection of newer firmware.
SetupPage {
    id: subMotorPage
    VyrPalette { id: vyrPal; colorGroupEnabled: subMotorPage.enabled }
    pageComponent: pageComponent

    APMSubMotorComponentController { id: controller }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _report: !!_vehicle
    readonly property int  _motorCount: _vehicle && _vehicle.motorCount !== -1 ? _vehicle.motorCount : 8
    readonly property bool _armed: !!_vehicle && _vehicle.armed
    readonly property string _detectionMode: "Motor Detection"
    readonly property bool _detecting: !!_vehicle && _vehicle.flightMode === _detectionMode
    readonly property int  neutral: 50
    property int  activeMotor: -1
    property bool coolingDown: false
    readonly property var _frameConfig: controller.getParameterFact(-1, "FRAME_CONFIG", false)
    readonly property var _frameNames: ["BlueROV1", "Vectored/BlueROV2", "Vectored 6DOF", "Vectored 6DOF 90Degree",
                                        "SimpleROV-3", "SimpleROV-4", "SimpleROV-5", "Custom"]

    function _direction(motor) { return controller.getParameterFact(-1, "MOT_" + motor + "_DIRECTION", _report) }

    // The value sent for a motor: reversed motors get 100 - v.
    function testValue(index, value) {
        var direction = _direction(index + 1)
        return direction && direction.rawValue === -1 ? 100 - value : value
    }

    signal resetSliders()

    Component.onCompleted: if (_vehicle) _vehicle.armed = false

    Connections {
        target: subMotorPage._vehicle
        ignoreUnknownSignals: true
        function onArmedChanged(armed) {
            subMotorPage.resetSliders()
            if (!armed) {
                subMotorPage.activeMotor = -1
                subMotorPage.coolingDown = true
                cooldownTimer.restart()
            }
        }
    }

    Timer {
        id: cooldownTimer
        interval: 11000
        onTriggered: subMotorPage.coolingDown = false
    }

    Component {
        id: pageComponent

        ColumnLayout {
            id: content
            width: subMotorPage.width
            spacing: ScreenTools.defaultFontPixelHeight

            RowLayout {
                spacing: ScreenTools.defaultFontPixelWidth * 2

                Repeater {
                    id: sliderRepeater
                    model: subMotorPage._motorCount

                    ColumnLayout {
                        readonly property alias value: slider.value
                        Label { Layout.alignment: Qt.AlignHCenter; text: index + 1 }
                        Slider {
                            id: slider
                            objectName: "subMotorSlider" + (index + 1)
                            orientation: Qt.Vertical
                            from: 0
                            to: 100
                            stepSize: 1
                            value: subMotorPage.neutral
                            Layout.preferredHeight: ScreenTools.defaultFontPixelHeight * 10
                            onPressedChanged: {
                                if (pressed) {
                                    subMotorPage.activeMotor = index
                                } else {
                                    value = subMotorPage.neutral
                                }
                            }
                            Connections {
                                target: subMotorPage
                                function onResetSliders() { slider.value = subMotorPage.neutral }
                            }
                        }
                        CheckBox {
                            objectName: "reverseMotor" + (index + 1)
                            readonly property var direction: subMotorPage._direction(index + 1)
                            enabled: !!direction
                            checked: !!direction && direction.rawValue === -1
                            onClicked: {
                                if (direction) {
                                    direction.rawValue = checked ? -1 : 1
                                }
                                slider.value = subMotorPage.neutral
                            }
                        }
                    }
                }

                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    Label {
                        text: qsTr("Frame: %1").arg(subMotorPage._frameConfig && subMotorPage._frameConfig.rawValue >= 0
                                                     && subMotorPage._frameConfig.rawValue < subMotorPage._frameNames.length
                                                     ? subMotorPage._frameNames[subMotorPage._frameConfig.rawValue] : qsTr("Unknown"))
                    }
                }
            }
            Label { text: qsTr("Reverse Motor Direction") }

            Timer {
                interval: 50
                repeat: true
                running: subMotorPage._armed && !subMotorPage._detecting && subMotorPage.visible
                onTriggered: {
                    var index = subMotorPage.activeMotor
                    if (index < 0 || index >= sliderRepeater.count || !subMotorPage._vehicle) {
                        return
                    }
                    var value = sliderRepeater.itemAt(index).value
                    subMotorPage._vehicle.motorTest(index, subMotorPage.testValue(index, value), 0, false)
                }
            }

            RowLayout {
                Switch {
                    id: armSwitch
                    objectName: "subMotorArmSwitch"
                    enabled: !subMotorPage.coolingDown
                    checked: subMotorPage._armed
                    onToggled: {
                        if (subMotorPage._vehicle) {
                            subMotorPage._vehicle.armed = checked
                        }
                        checked = Qt.binding(function() { return subMotorPage._armed })
                    }
                }
                Label {
                    color: vyrPal.warningText
                    text: subMotorPage.coolingDown
                          ? qsTr("A 10 second coooldown is required before testing again, please stand by...")
                          : qsTr("Slide this switch to arm the vehicle and enable the motor test (CAUTION!)")
                }
            }

            GroupBox {
                visible: !!subMotorPage._vehicle && subMotorPage._vehicle.versionCompare(4, 0, 0) >= 0
                title: qsTr("Automatic Motor Direction Detection")
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    Button {
                        text: qsTr("Auto-Detect Directions")
                        enabled: !subMotorPage._detecting
                        onClicked: {
                            if (subMotorPage._vehicle) {
                                subMotorPage._vehicle.flightMode = subMotorPage._detectionMode
                                subMotorPage._vehicle.armed = true
                            }
                        }
                    }
                    ScrollView {
                        id: messagesView
                        Layout.fillWidth: true
                        Layout.preferredHeight: ScreenTools.defaultFontPixelHeight * 10
                        TextArea {
                            id: messages
                            readOnly: true
                            textFormat: TextEdit.PlainText
                            text: controller.motorDetectionMessages
                            onTextChanged: cursorPosition = length
                        }
                    }
                }
            }
        }
    }
}
