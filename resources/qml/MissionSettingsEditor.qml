import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Editor of the mission's first row, "Mission Start": the altitude of the planned home (launch)
// position, the mission-wide camera and flight speed settings, and the vehicle the plan is made
// for. Without a vehicle the firmware and vehicle type can be chosen while the mission is still
// empty, together with the speeds used for the flight time estimates.
Rectangle {
    id: root
    implicitWidth:  300
    implicitHeight: editorColumn.height + (_margin * 2)    // the laid-out height: wrapped text re-flows without a binding loop
    width:          implicitWidth
    height:         implicitHeight
    color:          Tarvelin.globalPalette.windowShade

    // The MissionSettingsItem being edited.
    property var missionItem: null

    readonly property real _margin:             6
    readonly property real _textWidth:          width - (_margin * 2)
    readonly property var  _masterController:   missionItem ? missionItem.masterController : null
    readonly property var  _controllerVehicle:  _masterController ? _masterController.controllerVehicle : null
    readonly property var  _missionController:  _masterController ? _masterController.missionController : null
    readonly property bool _offline:            _masterController ? _masterController.offline : true
    readonly property var  _appSettings:        Tarvelin.settingsManager ? Tarvelin.settingsManager.appSettings : null
    readonly property var  _speedSection:       missionItem ? missionItem.speedSection : null
    // The firmware and vehicle type follow the settings only while the mission holds nothing
    // but this item.
    readonly property bool _typesEditable:      _offline && !!_missionController && !!_missionController.visualItems
                                                && _missionController.visualItems.count <= 1
    readonly property bool _multiRotor:         !!_controllerVehicle && _controllerVehicle.multiRotor
    readonly property bool _vtol:               !!_controllerVehicle && _controllerVehicle.vtol

    property bool vehicleInfoExpanded: false

    ColumnLayout {
        id:         editorColumn
        x:          root._margin
        y:          root._margin
        width:      root._textWidth
        spacing:    4

        // ---- Planned home position ----
        SectionHeader { text: qsTr("Launch Position") }
        GridLayout {
            Layout.fillWidth:   true
            columns:            2

            Label { text: qsTr("Altitude"); color: Tarvelin.globalPalette.text }
            FactTextField {
                objectName:         "plannedHomeAltitudeField"
                Layout.fillWidth:   true
                fact:               root.missionItem ? root.missionItem.plannedHomePositionAltitude : null
            }
        }
        Label {
            Layout.fillWidth:       true
            Layout.preferredWidth:  root._textWidth
            wrapMode:               Text.WordWrap
            color:                  Tarvelin.globalPalette.text
            font.pointSize:         8
            text:                   qsTr("Actual position set by vehicle at flight time.")
        }

        // ---- Altitude of new items, and of all items at once ----
        SectionHeader { text: qsTr("Mission Altitude") }
        GridLayout {
            Layout.fillWidth:   true
            columns:            2
            visible:            !!root._appSettings

            Label { text: qsTr("Default altitude"); color: Tarvelin.globalPalette.text }
            FactTextField {
                objectName:         "defaultMissionAltitudeField"
                Layout.fillWidth:   true
                fact:               root._appSettings ? root._appSettings.defaultMissionItemAltitude : null
            }
        }
        Button {
            objectName:         "applyDefaultAltitudeButton"
            Layout.fillWidth:   true
            text:               qsTr("Apply Default Altitude To All Items")
            enabled:            !!root._missionController && !!root._missionController.visualItems
                                && root._missionController.visualItems.count > 1
            onClicked:          applyAltitudeDialog.open()
        }
        Dialog {
            id:                 applyAltitudeDialog
            objectName:         "applyDefaultAltitudeDialog"
            parent:             Overlay.overlay
            anchors.centerIn:   parent
            modal:              true
            title:              qsTr("Apply Default Altitude")
            standardButtons:    Dialog.Yes | Dialog.No
            Label {
                text: root._appSettings
                      ? qsTr("Set the altitude of every mission item to %1 %2?")
                        .arg(root._appSettings.defaultMissionItemAltitude.valueString)
                        .arg(root._appSettings.defaultMissionItemAltitude.units)
                      : ""
            }
            onAccepted: if (root._missionController) root._missionController.applyDefaultMissionAltitude()
        }

        // ---- Mission-wide sections ----
        CameraSection {
            objectName:         "cameraSection"
            Layout.fillWidth:   true
            cameraSection:      root.missionItem ? root.missionItem.cameraSection : null
        }

        RowLayout {
            Layout.fillWidth:   true
            visible:            !!root._speedSection && root._speedSection.available

            CheckBox {
                objectName: "flightSpeedCheckBox"
                text:       qsTr("Flight speed")
                checked:    !!root._speedSection && root._speedSection.specifyFlightSpeed
                onClicked:  root._speedSection.specifyFlightSpeed = checked
            }
            FactTextField {
                objectName:         "flightSpeedField"
                Layout.fillWidth:   true
                enabled:            !!root._speedSection && root._speedSection.specifyFlightSpeed
                fact:               root._speedSection ? root._speedSection.flightSpeed : null
            }
        }

        // ---- Vehicle the plan is made for ----
        Button {
            objectName:         "vehicleInfoHeader"
            Layout.fillWidth:   true
            flat:               true
            text:               (root.vehicleInfoExpanded ? "\u25BE " : "\u25B8 ") + qsTr("Vehicle Info")
            onClicked:          root.vehicleInfoExpanded = !root.vehicleInfoExpanded
        }
        GridLayout {
            objectName:         "vehicleInfo"
            Layout.fillWidth:   true
            visible:            root.vehicleInfoExpanded
            columns:            2

            Label { text: qsTr("Firmware"); color: Tarvelin.globalPalette.text }
            FactComboBox {
                objectName:         "firmwareCombo"
                Layout.fillWidth:   true
                visible:            root._offline
                enabled:            root._typesEditable
                fact:               root._appSettings ? root._appSettings.offlineEditingFirmwareClass : null
            }
            Label {
                objectName: "firmwareLabel"
                visible:    !root._offline
                color:      Tarvelin.globalPalette.text
                text:       root._controllerVehicle ? root._controllerVehicle.firmwareTypeString : ""
            }

            Label { text: qsTr("Vehicle"); color: Tarvelin.globalPalette.text }
            FactComboBox {
                objectName:         "vehicleCombo"
                Layout.fillWidth:   true
                visible:            root._offline
                enabled:            root._typesEditable
                fact:               root._appSettings ? root._appSettings.offlineEditingVehicleClass : null
            }
            Label {
                objectName: "vehicleLabel"
                visible:    !root._offline
                color:      Tarvelin.globalPalette.text
                text:       root._controllerVehicle ? root._controllerVehicle.vehicleTypeString : ""
            }

            Label {
                Layout.columnSpan:      2
                Layout.fillWidth:       true
                Layout.preferredWidth:  root._textWidth
                wrapMode:               Text.WordWrap
                color:                  Tarvelin.globalPalette.text
                visible:                root._offline && !root._typesEditable
                text:                   qsTr("Firmware and vehicle type can only be changed while the mission is empty.")
            }

            Label {
                text:       qsTr("Cruise speed")
                color:      Tarvelin.globalPalette.text
                visible:    root._offline && !root._multiRotor
            }
            FactTextField {
                objectName:         "cruiseSpeedField"
                Layout.fillWidth:   true
                visible:            root._offline && !root._multiRotor
                fact:               root._appSettings ? root._appSettings.offlineEditingCruiseSpeed : null
            }

            Label {
                text:       qsTr("Hover speed")
                color:      Tarvelin.globalPalette.text
                visible:    root._offline && (root._multiRotor || root._vtol)
            }
            FactTextField {
                objectName:         "hoverSpeedField"
                Layout.fillWidth:   true
                visible:            root._offline && (root._multiRotor || root._vtol)
                fact:               root._appSettings ? root._appSettings.offlineEditingHoverSpeed : null
            }
        }
    }
}
