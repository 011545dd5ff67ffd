import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The RC receiver's signal strength, shown while the vehicle reports one (0 to 100).
IndicatorButton {
    id: rootIndicator

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _available: !!_vehicle && _vehicle.rcRSSI >= 0 && _vehicle.rcRSSI <= 100

    visible: _available
    width: visible ? implicitWidth : 0
    iconText: qsTr("RC")
    text: _available ? _vehicle.rcRSSI + "%" : ""
    dropDown: popup

    IndicatorPopup {
        id: popup
        title: rootIndicator._available ? qsTr("RC RSSI Status") : qsTr("RC RSSI Data Unavailable")
        ValueRow { label: qsTr("RSSI:"); value: rootIndicator._available ? rootIndicator._vehicle.rcRSSI + "%" : "-" }
    }
}
