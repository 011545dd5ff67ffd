import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Shown while the vehicle has a Remote ID manager.
IndicatorButton {
    id: rootIndicator

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle

    visible: !!_vehicle && !!_vehicle.remoteIdManager
    width: visible ? implicitWidth : 0
    iconText: qsTr("RID")
    dropDown: popup

    IndicatorPopup {
        id: popup
        title: qsTr("Remote ID")
        Label { text: qsTr("Remote ID settings are on the application settings' General page.") }
    }
}
