import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Picks the active vehicle while several are connected.
IndicatorButton {
    id: rootIndicator

    objectName: "multiVehicleSelector"

    readonly property var _manager: Tarvelin.multiVehicleManager
    readonly property var _vehicle: _manager.activeVehicle

    visible: _manager.vehicles.count > 1
    width: visible ? implicitWidth : 0
    text: _vehicle ? qsTr("Vehicle %1").arg(_vehicle.id) : ""
    dropDown: popup

    IndicatorPopup {
        id: popup
        title: qsTr("Vehicles")
        Repeater {
            model: rootIndicator._manager.vehicles
            delegate: Button {
                objectName: "selectVehicle" + object.id
                Layout.fillWidth: true
                text: qsTr("Vehicle %1").arg(object.id)
                checkable: true
                checked: !!rootIndicator && rootIndicator._vehicle === object
                onClicked: {
                    rootIndicator._manager.activeVehicle = object
                    popup.close()
                }
            }
        }
    }
}
