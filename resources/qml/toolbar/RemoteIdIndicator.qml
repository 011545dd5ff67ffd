import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0
import Tarvelin.Vehicle 1.0

// Remote ID of the active vehicle: "RID" coloured by the transmitter's arm status, shown while
// Remote ID is enabled (red while the transmitter is not heard). The drop-down edits the
// operator's data and shows what the transmitter reports.
IndicatorButton {
    id: rootIndicator
    objectName: "remoteIdIndicator"

    readonly property var _vehicle:  Tarvelin.multiVehicleManager.activeVehicle
    readonly property var _manager:  _vehicle ? _vehicle.remoteIdManager : null
    readonly property var _settings: Tarvelin.settingsManager.remoteIdSettings
    readonly property bool _enabled: !!_settings && _settings.enableRemoteID.rawValue

    readonly property color goodToArmColor: "#39ff14"
    readonly property color failedColor:    "#d7c61d"
    // The dark tool bar would show "#aa1200" at about 2:1: it takes the palette's lighter red.
    readonly property color timedOutColor:  vyrPal.globalTheme === VyrPalette.Light ? "#aa1200" : vyrPal.colorRed

    VyrPalette { id: vyrPal }

    readonly property color statusColor: {
        if (!_manager) {
            return timedOutColor
        }
        switch (_manager.armStatusColorIndicator) {
        case VyrRemoteIdManager.GoodToArmColor: return goodToArmColor
        case VyrRemoteIdManager.FailedColor:    return failedColor
        default:                                return timedOutColor
        }
    }

    visible: _enabled
    width: visible ? implicitWidth : 0
    iconText: qsTr("RID")
    iconColor: statusColor

    MouseArea {
        objectName: "remoteIdIndicatorArea"
        anchors.fill: parent
        onClicked: {
            if (rootIndicator._manager) {
                rootIndicator._manager.populateFlightDescOptions()
            }
            popup.y = rootIndicator.height
            popup.open()
        }
    }

    IndicatorPopup {
        id: popup
        objectName: "remoteIdPopup"
        title: qsTr("Remote ID")

        GridLayout {
            columns: 2
            columnSpacing: 12
            rowSpacing: 6

            Label { text: qsTr("Operator ID") }
            FactTextField {
                objectName: "remoteIdOperatorId"
                fact: rootIndicator._settings ? rootIndicator._settings.openDroneIdOperatorId : null
                maximumLength: 20
                maximumUtf8Bytes: 20
                Layout.preferredWidth: 200
            }

            Label { text: qsTr("Operator ID Type") }
            FactComboBox {
                fact: rootIndicator._settings ? rootIndicator._settings.openDroneIdOperatorIdType : null
                Layout.preferredWidth: 200
            }

            Label { text: qsTr("Custom Description") }
            FactCheckBox {
                id: customDescriptionCheck
                fact: rootIndicator._settings ? rootIndicator._settings.isCustomDescription : null
            }

            Label { text: qsTr("Description") }
            Item {
                Layout.preferredWidth: 200
                implicitHeight: Math.max(descriptionField.implicitHeight, descriptionCombo.implicitHeight)
                FactTextField {
                    id: descriptionField
                    anchors.fill: parent
                    visible: customDescriptionCheck.checked
                    fact: rootIndicator._settings ? rootIndicator._settings.customDescription : null
                    maximumLength: 23
                    maximumUtf8Bytes: 23
                }
                FactComboBox {
                    id: descriptionCombo
                    anchors.fill: parent
                    visible: !customDescriptionCheck.checked
                    fact: rootIndicator._settings ? rootIndicator._settings.seletedDescriptionFromOptions : null
                }
            }

            Label { text: qsTr("Description Type") }
            FactComboBox {
                fact: rootIndicator._settings ? rootIndicator._settings.descriptionType : null
                Layout.preferredWidth: 200
            }
        }

        ValueRow {
            label: qsTr("ID Type")
            value: rootIndicator._manager ? rootIndicator._manager.idTypeFact.enumStringValue : ""
        }
        ValueRow {
            label: qsTr("UA Type")
            value: rootIndicator._manager ? rootIndicator._manager.uaTypeFact.enumStringValue : ""
        }
        ValueRow {
            label: qsTr("UAS ID")
            value: rootIndicator._manager ? rootIndicator._manager.uasIdFact.valueString : ""
        }
        ValueRow {
            objectName: "remoteIdArmStatus"
            label: qsTr("Arm Status")
            value: rootIndicator._manager ? rootIndicator._manager.armStatusFactStr : ""
        }
        ValueRow {
            label: qsTr("Arm Status Error")
            value: rootIndicator._manager ? rootIndicator._manager.armStatusErrorFact.valueString : ""
        }
    }
}
