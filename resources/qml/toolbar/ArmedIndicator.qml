import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// "Armed" or "Disarmed".
IndicatorButton {
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }
    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle

    text: _vehicle ? (_vehicle.armed ? qsTr("Armed") : qsTr("Disarmed")) : ""
    textColor: _vehicle && _vehicle.armed ? vyrPal.colorOrange : vyrPal.text
}
