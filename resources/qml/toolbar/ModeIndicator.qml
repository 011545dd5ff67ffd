import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The flight mode; the drop-down sets another one.
IndicatorButton {
    id: rootIndicator

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle

    objectName: "modeIndicator"
    text: _vehicle ? _vehicle.flightMode : ""
    dropDown: _vehicle && _vehicle.flightModeSetAvailable ? popup : null

    IndicatorPopup {
        id: popup
        title: qsTr("Flight Modes")
        Repeater {
            model: popup.opened && rootIndicator._vehicle ? rootIndicator._vehicle.flightModes : []
            delegate: Button {
                Layout.fillWidth: true
                text: modelData
                checkable: true
                checked: !!rootIndicator && !!rootIndicator._vehicle && rootIndicator._vehicle.flightMode === modelData
                onClicked: {
                    rootIndicator._vehicle.flightMode = modelData
                    popup.close()
                }
            }
        }
    }
}
