import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// The joystick of a submarine: red without a joystick, orange while the vehicle's joystick use
// is off.
IndicatorButton {
    id: rootIndicator
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    readonly property var  _vehicle:    Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _connected:  !!joystickManager && !!joystickManager.activeJoystick
    readonly property bool _enabled:    !!_vehicle && _vehicle.joystickEnabled

    visible: !!_vehicle && _vehicle.sub
    width: visible ? implicitWidth : 0
    iconText: qsTr("JS")
    iconColor: !_connected ? vyrPal.colorRed : (!_enabled ? vyrPal.colorOrange : vyrPal.text)
    dropDown: popup

    IndicatorPopup {
        id: popup
        title: qsTr("Joystick Status")
        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Label { text: qsTr("Connected:"); Layout.fillWidth: true }
            Label {
                text:  rootIndicator._connected ? qsTr("Yes") : qsTr("No")
                color: rootIndicator._connected ? vyrPal.text : vyrPal.colorRed
            }
        }
        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Label { text: qsTr("Enabled:"); Layout.fillWidth: true }
            Label {
                text:  rootIndicator._enabled ? qsTr("Yes") : qsTr("No")
                color: rootIndicator._enabled ? vyrPal.text : vyrPal.colorRed
            }
        }
    }
}
