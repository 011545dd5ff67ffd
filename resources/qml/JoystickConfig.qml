import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Palette 1.0

// Joystick setup: the active joystick's options, its button actions, the calibration wizard
// and the deadbands. Opens on the calibration tab while the joystick is not calibrated.
Item {
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }
    id: page
    objectName: "joystickConfigPage"
    property var vehicleComponent: null

    readonly property var  _manager:  (typeof joystickManager !== "undefined") ? joystickManager : null
    readonly property var  _joystick: _manager ? _manager.activeJoystick : null
    readonly property var  _vehicle:  Tarvelin.multiVehicleManager.activeVehicle
    property var           _axisValues: []
    property var           _axisDeadbands: []
    property var           _buttonsPressed: []

    JoystickConfigController {
        id: controller
        onAxisValueChanged: function(axis, value) {
            var values = page._axisValues.slice()
            values[axis] = value
            page._axisValues = values
        }
        onAxisDeadbandChanged: function(axis, value) {
            var deadbands = page._axisDeadbands.slice()
            deadbands[axis] = value
            page._axisDeadbands = deadbands
        }
    }

    Connections {
        target: page._joystick
        ignoreUnknownSignals: true
        function onRawButtonPressedChanged(index, pressed) {
            var buttons = page._buttonsPressed.slice()
            buttons[index] = pressed !== 0
            page._buttonsPressed = buttons
        }
    }

    Component.onCompleted: {
        controller.start()
        if (_joystick && !_joystick.calibrated) {
            tabBar.currentIndex = 2
        }
    }

    Label {
        anchors.centerIn: parent
        visible: !page._joystick
        text: qsTr("No joystick is connected.")
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        visible: !!page._joystick

        TabBar {
            id: tabBar
            objectName: "joystickTabs"
            Layout.fillWidth: true
            TabButton { objectName: "joystickTab_0"; text: qsTr("General") }
            TabButton { objectName: "joystickTab_1"; text: qsTr("Button Assigment") }
            TabButton { objectName: "joystickTab_2"; text: qsTr("Calibration") }
            TabButton { objectName: "joystickTab_3"; text: qsTr("Advanced") }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabBar.currentIndex

            // General
            ColumnLayout {
                spacing: 8
                RowLayout {
                    Label { text: qsTr("Active joystick:") }
                    ComboBox {
                        Layout.preferredWidth: 300
                        model: page._manager ? page._manager.joystickNames : []
                        currentIndex: page._manager ? page._manager.joystickNames.indexOf(page._manager.activeJoystickName) : -1
                        onActivated: page._manager.activeJoystickName = textAt(index)
                    }
                }
                CheckBox {
                    text: qsTr("Enable joystick input")
                    enabled: !!page._vehicle && !!page._joystick && page._joystick.calibrated
                    checked: !!page._vehicle && page._vehicle.joystickEnabled
                    onClicked: page._vehicle.joystickEnabled = checked
                }
                RowLayout {
                    Label { text: qsTr("Transmitter mode:") }
                    Repeater {
                        model: 4
                        RadioButton {
                            text: (index + 1).toString()
                            enabled: !controller.calibrating
                            checked: controller.transmitterMode === index + 1
                            onClicked: controller.transmitterMode = index + 1
                        }
                    }
                }
                RadioButton {
                    text: qsTr("Center stick is zero throttle")
                    checked: !!page._joystick && page._joystick.throttleMode === 0
                    onClicked: page._joystick.throttleMode = 0
                }
                RadioButton {
                    text: qsTr("Full down stick is zero throttle")
                    checked: !!page._joystick && page._joystick.throttleMode === 1
                    onClicked: page._joystick.throttleMode = 1
                }
                CheckBox {
                    text: qsTr("Allow negative thrust")
                    visible: !!page._vehicle && page._vehicle.supportsNegativeThrust
                    enabled: !!page._joystick && page._joystick.throttleMode === 0
                    checked: !!page._joystick && page._joystick.negativeThrust
                    onClicked: page._joystick.negativeThrust = checked
                }
                CheckBox {
                    text: qsTr("Spring loaded throttle smoothing")
                    enabled: !!page._joystick && page._joystick.throttleMode === 0
                    checked: !!page._joystick && page._joystick.accumulator
                    onClicked: page._joystick.accumulator = checked
                }
                RowLayout {
                    Label { text: qsTr("Exponential:") }
                    Slider {
                        from: 0
                        to: 0.75
                        stepSize: 0.05
                        value: page._joystick ? -page._joystick.exponential : 0
                        onMoved: page._joystick.exponential = -value
                    }
                }
                Item { Layout.fillHeight: true }
            }

            // Button assignment
            ListView {
                clip: true
                model: page._joystick ? page._joystick.totalButtonCount : 0
                spacing: 4
                ScrollBar.vertical: ScrollBar { }
                delegate: RowLayout {
                    id: buttonRow
                    spacing: 8
                    // The row's button. Inside the combo box "index" would be the chosen entry
                    // (the parameter of its activated signal), not the button.
                    readonly property int buttonIndex: index
                    Rectangle {
                        implicitWidth: 32
                        implicitHeight: 24
                        radius: 4
                        color: page._buttonsPressed[buttonRow.buttonIndex] ? vyrPal.colorGreen : vyrPal.windowShade
                        Label { anchors.centerIn: parent; text: buttonRow.buttonIndex }
                    }
                    ComboBox {
                        id: actionCombo
                        objectName: "buttonAction_" + buttonRow.buttonIndex
                        Layout.preferredWidth: 300
                        model: page._joystick ? page._joystick.assignableActionTitles : []
                        currentIndex: page._joystick ? model.indexOf(page._joystick.buttonActions[buttonRow.buttonIndex]) : -1
                        onActivated: page._joystick.setButtonAction(buttonRow.buttonIndex, textAt(currentIndex))
                    }
                    CheckBox {
                        text: qsTr("Repeat")
                        readonly property var _entry: page._joystick ? page._joystick.assignableActions.get(actionCombo.currentIndex) : null
                        enabled: !!_entry && _entry.canRepeat
                        checked: !!page._joystick && page._joystick.buttonActions.length > buttonRow.buttonIndex
                                 && page._joystick.getButtonRepeat(buttonRow.buttonIndex)
                        onClicked: page._joystick.setButtonRepeat(buttonRow.buttonIndex, checked)
                    }
                }
            }

            // Calibration
            ColumnLayout {
                spacing: 8
                RowLayout {
                    spacing: 16
                    Repeater {
                        model: 2
                        Rectangle {
                            id: stickBox
                            implicitWidth: 160
                            implicitHeight: 160
                            color: vyrPal.windowShadeDark
                            border.color: vyrPal.colorGrey
                            readonly property real _x: controller.stickPositions[index * 2]
                            readonly property real _y: controller.stickPositions[index * 2 + 1]
                            Rectangle {
                                width: 16
                                height: 16
                                radius: 8
                                color: vyrPal.buttonHighlight
                                // The diagram spans both sticks; each box shows its half.
                                x: (stickBox._x * 2 - index) * stickBox.width - width / 2
                                y: stickBox._y * stickBox.height - height / 2
                            }
                        }
                    }
                    ColumnLayout {
                        Repeater {
                            model: page._joystick ? page._joystick.axisCount : 0
                            RowLayout {
                                Label { text: qsTr("Axis %1").arg(index); Layout.preferredWidth: 60 }
                                Rectangle {
                                    id: monitor
                                    implicitWidth: 200
                                    implicitHeight: 12
                                    color: vyrPal.windowShade
                                    readonly property int _value: page._axisValues[index] !== undefined ? page._axisValues[index] : 0
                                    readonly property int _deadband: page._axisDeadbands[index] !== undefined ? page._axisDeadbands[index] : 0
                                    Rectangle {
                                        // The deadband band around the centre.
                                        color: vyrPal.colorGrey
                                        height: parent.height
                                        width: parent.width * monitor._deadband / 32768
                                        x: (parent.width - width) / 2
                                        visible: controller.deadbandToggle
                                    }
                                    Rectangle {
                                        color: vyrPal.buttonHighlight
                                        width: 4
                                        height: parent.height
                                        x: (monitor._value + 32768) / 65535 * (parent.width - width)
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        enabled: controller.deadbandToggle
                                        onReleased: function(mouse) {
                                            var value = Math.abs(mouse.x - width / 2) / (width / 2) * 32768
                                            controller.setDeadbandValue(index, Math.max(0, Math.min(32768, Math.round(value))))
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                RowLayout {
                    Button {
                        text: qsTr("Skip")
                        enabled: controller.calibrating && controller.skipEnabled
                        onClicked: controller.skipButtonClicked()
                    }
                    Button {
                        objectName: "joystickCancelButton"
                        text: qsTr("Cancel")
                        enabled: controller.calibrating
                        onClicked: controller.cancelButtonClicked()
                    }
                    Button {
                        objectName: "joystickNextButton"
                        text: controller.calibrating ? qsTr("Next") : qsTr("Start")
                        enabled: !controller.calibrating || controller.nextEnabled
                        onClicked: controller.nextButtonClicked()
                    }
                }
                Label {
                    objectName: "joystickStatusText"
                    text: controller.statusText
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Item { Layout.fillHeight: true }
            }

            // Advanced
            ColumnLayout {
                spacing: 8
                CheckBox {
                    text: qsTr("Deadbands")
                    checked: controller.deadbandToggle
                    onClicked: controller.deadbandToggle = checked
                }
                CheckBox {
                    text: qsTr("Circle correction")
                    checked: !!page._joystick && page._joystick.circleCorrection
                    onClicked: page._joystick.circleCorrection = checked
                }
                RowLayout {
                    Label { text: qsTr("Axis frequency (Hz):") }
                    SpinBox {
                        from: 1
                        to: 200
                        value: page._joystick ? Math.round(page._joystick.axisFrequencyHz) : 25
                        editable: true
                        onValueModified: page._joystick.axisFrequencyHz = value
                    }
                }
                RowLayout {
                    Label { text: qsTr("Button repeat frequency (Hz):") }
                    SpinBox {
                        from: 1
                        to: 50
                        value: page._joystick ? Math.round(page._joystick.buttonFrequencyHz) : 5
                        editable: true
                        onValueModified: page._joystick.buttonFrequencyHz = value
                    }
                }
                Item { Layout.fillHeight: true }
            }
        }
    }
}
