import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// Whether the vehicle is flown with the joystick.
IndicatorButton {
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }
    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle

    visible: !!_vehicle && _vehicle.joystickEnabled
    width: visible ? implicitWidth : 0
    iconText: qsTr("JS")
    iconColor: vyrPal.colorGreen
}
