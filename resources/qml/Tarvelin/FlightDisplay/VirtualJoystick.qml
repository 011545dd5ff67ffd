import QtQuick 2.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The on-screen sticks, shown with the "virtualJoystick" setting: the left stick gives yaw
// (across) and throttle (up and down), the right one roll and pitch. While shown for a vehicle
// they are sent to it as manual control 25 times a second (the vehicle sends nothing while a
// real joystick is in use). With "virtualJoystickAutoCenterThrottle" the throttle springs back
// to the middle (half thrust) when let go; without it, it stays where it was left and starts
// at the bottom (no thrust), also when the setting is switched off, unless the vehicle flies
// then: a flying vehicle's throttle stays where it is until the stick is moved.
Item {
    id: joystick
    objectName: "virtualJoystick"

    property var vehicle: null

    readonly property var  _appSettings: Tarvelin.settingsManager.appSettings
    readonly property bool autoCenterThrottle: !!_appSettings.virtualJoystickAutoCenterThrottle.rawValue
    /// The values last sent: roll, pitch and yaw from -1 to 1, thrust from 0 to 1.
    readonly property real roll:   rightStick.xAxis
    readonly property real pitch:  rightStick.yAxis
    readonly property real yaw:    leftStick.xAxis
    readonly property real thrust: (leftStick.yAxis + 1) / 2

    visible: !!_appSettings.virtualJoystick.rawValue && !!vehicle
    implicitHeight: leftStick.height
    height: implicitHeight

    function _send() {
        if (vehicle) {
            vehicle.virtualTabletJoystickValue(roll, pitch, yaw, thrust)
        }
    }

    JoystickThumbPad {
        id: leftStick
        objectName: "virtualJoystickLeft"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        yAxisReCenter: joystick.autoCenterThrottle
        yAxisRest: -1
        keepHeightOnReCenterChange: !!joystick.vehicle && joystick.vehicle.flying
        Component.onCompleted: reset()
    }
    JoystickThumbPad {
        id: rightStick
        objectName: "virtualJoystickRight"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    Timer {
        interval: 40
        repeat: true
        running: joystick.visible
        triggeredOnStart: true
        onTriggered: joystick._send()
    }
}
