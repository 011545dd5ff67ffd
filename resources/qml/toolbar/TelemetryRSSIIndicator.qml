import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The telemetry radio's signal, shown once the vehicle reports RADIO_STATUS.
IndicatorButton {
    id: rootIndicator

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _available: !!_vehicle && _vehicle.telemetryLRSSI !== 0

    visible: _available
    width: visible ? implicitWidth : 0
    iconText: qsTr("TLM")
    text: _available ? _vehicle.telemetryLRSSI + " dBm" : ""
    dropDown: popup

    IndicatorPopup {
        id: popup
        title: qsTr("Telemetry RSSI Status")
        ValueRow { label: qsTr("Local RSSI:");  value: rootIndicator._vehicle ? rootIndicator._vehicle.telemetryLRSSI + " dBm" : "-" }
        ValueRow { label: qsTr("Remote RSSI:"); value: rootIndicator._vehicle ? rootIndicator._vehicle.telemetryRRSSI + " dBm" : "-" }
        ValueRow { label: qsTr("RX Errors:");   value: rootIndicator._vehicle ? rootIndicator._vehicle.telemetryRXErrors : "-" }
        ValueRow { label: qsTr("Errors Fixed:"); value: rootIndicator._vehicle ? rootIndicator._vehicle.telemetryFixed : "-" }
        ValueRow { label: qsTr("TX Buffer:");   value: rootIndicator._vehicle ? rootIndicator._vehicle.telemetryTXBuffer : "-" }
        ValueRow { label: qsTr("Local Noise:"); value: rootIndicator._vehicle ? rootIndicator._vehicle.telemetryLNoise : "-" }
        ValueRow { label: qsTr("Remote Noise:"); value: rootIndicator._vehicle ? rootIndicator._vehicle.telemetryRNoise : "-" }
    }
}
