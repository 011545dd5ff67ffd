import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The telemetry radio's signal, shown once the vehicle reports RADIO_STATUS.
IndicatorButton {
    id: indicator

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
        ValueRow { label: qsTr("Local RSSI:");  value: indicator._vehicle ? indicator._vehicle.telemetryLRSSI + " dBm" : "-" }
        ValueRow { label: qsTr("Remote RSSI:"); value: indicator._vehicle ? indicator._vehicle.telemetryRRSSI + " dBm" : "-" }
        ValueRow { label: qsTr("RX Errors:");   value: indicator._vehicle ? indicator._vehicle.telemetryRXErrors : "-" }
        ValueRow { label: qsTr("Errors Fixed:"); value: indicator._vehicle ? indicator._vehicle.telemetryFixed : "-" }
        ValueRow { label: qsTr("TX Buffer:");   value: indicator._vehicle ? indicator._vehicle.telemetryTXBuffer : "-" }
        ValueRow { label: qsTr("Local Noise:"); value: indicator._vehicle ? indicator._vehicle.telemetryLNoise : "-" }
        ValueRow { label: qsTr("Remote Noise:"); value: indicator._vehicle ? indicator._vehicle.telemetryRNoise : "-" }
    }
}
