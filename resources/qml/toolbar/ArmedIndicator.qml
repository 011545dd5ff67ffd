import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// The vehicle's main status: "Armed" or "Disarmed". Its drop-down lists the vehicle's sensors
// from SYS_STATUS, faulty ones first, with the state of each beside its name.
IndicatorButton {
    id: rootIndicator
    objectName: "mainStatusIndicator"
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }
    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var _sensorInfo: _vehicle ? _vehicle.sysStatusSensorInfo : null

    readonly property var _sensorNames: _sensorInfo ? _sensorInfo.sensorNames : []
    readonly property var _sensorStatus: _sensorInfo ? _sensorInfo.sensorStatus : []

    text: _vehicle ? (_vehicle.armed ? qsTr("Armed") : qsTr("Disarmed")) : ""
    textColor: _vehicle && _vehicle.armed ? vyrPal.colorOrange : vyrPal.text
    dropDown: _vehicle ? popup : null

    IndicatorPopup {
        id: popup
        objectName: "sensorStatusPopup"
        title: qsTr("Sensors")

        Label {
            objectName: "sensorStatusEmpty"
            visible: rootIndicator._sensorNames.length === 0
            text: qsTr("The vehicle has not reported its sensors.")
        }

        // Names and states side by side, one row per sensor.
        GridLayout {
            objectName: "sensorStatusGrid"
            visible: rootIndicator._sensorNames.length > 0
            columns: 2
            columnSpacing: ScreenTools.defaultFontPixelWidth * 2
            rowSpacing: 2

            Repeater {
                model: rootIndicator._sensorNames.length
                delegate: Label {
                    objectName: "sensorName" + index
                    Layout.row: index
                    Layout.column: 0
                    text: rootIndicator._sensorNames[index]
                }
            }
            Repeater {
                model: rootIndicator._sensorStatus.length
                delegate: Label {
                    objectName: "sensorState" + index
                    readonly property bool _error: rootIndicator._sensorStatus[index] === qsTranslate("SysStatusSensorInfo", "Error")
                    readonly property bool _disabled: rootIndicator._sensorStatus[index] === qsTranslate("SysStatusSensorInfo", "Disabled")
                    Layout.row: index
                    Layout.column: 1
                    text: rootIndicator._sensorStatus[index]
                    color: _error ? vyrPal.colorRed : (_disabled ? vyrPal.colorGrey : vyrPal.text)
                    font.bold: _error
                }
            }
        }
    }
}
