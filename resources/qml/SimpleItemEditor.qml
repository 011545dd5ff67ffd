import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Editor of one simple mission item: its description, the altitude row, the command's
// parameters as combo boxes, text fields and optional (NaN) values, the flight speed of its
// speed section, its camera section, and for a new takeoff item the placement wizard.
Rectangle {
    id: root
    implicitWidth:  300
    implicitHeight: editorColumn.height + (_margin * 2)    // the laid-out height: wrapped text re-flows without a binding loop
    width:          implicitWidth
    height:         implicitHeight
    color:          Tarvelin.globalPalette.windowShade

    // The SimpleMissionItem (or TakeoffMissionItem) being edited.
    property var missionItem: null

    readonly property real _margin:             6
    // Wrapped texts get their width from the editor, not from their own length.
    readonly property real _textWidth:          width - (_margin * 2)
    readonly property var  _masterController:   missionItem ? missionItem.masterController : null
    readonly property var  _controllerVehicle:  _masterController ? _masterController.controllerVehicle : null
    readonly property var  _missionController:  _masterController ? _masterController.missionController : null
    readonly property bool _vtolVehicle:        _controllerVehicle ? _controllerVehicle.vtol : false
    readonly property bool _fixedWingVehicle:   _controllerVehicle ? _controllerVehicle.fixedWing : false
    readonly property var  _speedSection:       missionItem ? missionItem.speedSection : null

    // The mission-wide altitude mode: per item modes are offered only while it is Mixed.
    readonly property int globalAltitudeMode: (_missionController && _missionController.globalAltitudeMode !== undefined)
                                              ? _missionController.globalAltitudeMode : Tarvelin.AltitudeModeMixed
    readonly property bool supportsTerrainFrame: _controllerVehicle ? _controllerVehicle.supportsTerrainFrame : false
    readonly property bool showMissionAbsoluteAltitude: Tarvelin.corePlugin ? Tarvelin.corePlugin.options.showMissionAbsoluteAltitude : true

    // The modes the "Select Altitude Mode" dialog offers for this item. Mixed is never offered;
    // terrain frame only where the vehicle follows it; AMSL only when shown or already in use;
    // Calculated Above Terrain only for items with a coordinate (only they get terrain data).
    readonly property var offeredAltitudeModes: {
        if (!missionItem) {
            return []
        }
        var modes = [ Tarvelin.AltitudeModeRelative ]
        if (showMissionAbsoluteAltitude || missionItem.altitudeMode === Tarvelin.AltitudeModeAbsolute) {
            modes.push(Tarvelin.AltitudeModeAbsolute)
        }
        if (missionItem.specifiesCoordinate) {
            modes.push(Tarvelin.AltitudeModeCalcAboveTerrain)
        }
        if (supportsTerrainFrame) {
            modes.push(Tarvelin.AltitudeModeTerrainFrame)
        }
        return modes
    }

    readonly property bool showTakeoffWizard: missionItem ? (missionItem.wizardMode && missionItem.isTakeoffItem) : false
    readonly property string wizardText: {
        if (!showTakeoffWizard) {
            return ""
        }
        if (!missionItem.launchCoordinate.isValid) {
            return missionItem.launchTakeoffAtSameLocation ? qsTr("Click in map to set planned Takeoff location.")
                                                           : qsTr("Click in map to set planned Launch location.")
        }
        return qsTr("Move '%1' %2 to the %3 location. %4")
                    .arg("T")
                    .arg(_vtolVehicle ? qsTr("Transition Direction") : qsTr("Takeoff"))
                    .arg(_vtolVehicle ? qsTr("desired") : qsTr("climbout"))
                    .arg(_vtolVehicle ? qsTr("Ensure distance from launch to transition direction is far enough to complete transition.") : "")
    }

    function modeName(mode) {
        switch (mode) {
        case Tarvelin.AltitudeModeRelative:         return qsTr("Relative To Launch")
        case Tarvelin.AltitudeModeAbsolute:         return qsTr("AMSL")
        case Tarvelin.AltitudeModeCalcAboveTerrain: return qsTr("Calculated Above Terrain")
        case Tarvelin.AltitudeModeTerrainFrame:     return qsTr("Terrain Frame")
        }
        return ""
    }

    ColumnLayout {
        id:                 editorColumn
        anchors.margins:    _margin
        anchors.left:       parent.left
        anchors.right:      parent.right
        anchors.top:        parent.top
        spacing:            _margin

        // ---- Takeoff wizard ----
        ColumnLayout {
            objectName:         "takeoffWizard"
            Layout.fillWidth:   true
            visible:            root.showTakeoffWizard

            Label {
                objectName:         "wizardText"
                Layout.fillWidth:       true
                Layout.preferredWidth:  root._textWidth
                wrapMode:               Text.WordWrap
                color:              Tarvelin.globalPalette.text
                text:               root.wizardText
            }
            Label {
                Layout.fillWidth:       true
                Layout.preferredWidth:  root._textWidth
                wrapMode:               Text.WordWrap
                color:              Tarvelin.globalPalette.text
                visible:            root.showTakeoffWizard && root.missionItem.launchCoordinate.isValid
                text:               qsTr("Ensure clear of obstacles and into the wind.")
            }
            Button {
                objectName:         "wizardDone"
                visible:            root.showTakeoffWizard && root.missionItem.launchCoordinate.isValid
                text:               qsTr("Done")
                onClicked:          root.missionItem.wizardMode = false
            }
        }

        // ---- Normal editor ----
        ColumnLayout {
            Layout.fillWidth:   true
            visible:            root.missionItem && !root.missionItem.wizardMode
            spacing:            root._margin

            Label {
                objectName:         "commandDescription"
                Layout.fillWidth:       true
                Layout.preferredWidth:  root._textWidth
                wrapMode:               Text.WordWrap
                color:              Tarvelin.globalPalette.text
                text:               root.missionItem ? (root.missionItem.rawEdit ? qsTr("Provides advanced access to all commands/parameters. Be very careful!")
                                                                                  : root.missionItem.commandDescription) : ""
            }

            // Position: shown, and typed by hand in the position dialog
            RowLayout {
                objectName:         "itemPositionRow"
                Layout.fillWidth:   true
                visible:            root.missionItem && root.missionItem.specifiesCoordinate

                Label {
                    objectName:         "itemPositionText"
                    Layout.fillWidth:   true
                    elide:              Text.ElideRight
                    color:              Tarvelin.globalPalette.text
                    text:               root.missionItem && root.missionItem.coordinate.isValid
                                        ? qsTr("Position %1, %2").arg(root.missionItem.coordinate.latitude.toFixed(7))
                                                                 .arg(root.missionItem.coordinate.longitude.toFixed(7))
                                        : qsTr("Position not set")
                }
                Button {
                    objectName: "editPositionButton"
                    text:       qsTr("Edit Position...")
                    onClicked: {
                        positionDialog.coordinate = root.missionItem.coordinate
                        positionDialog.open()
                    }
                }
            }

            // Altitude
            ColumnLayout {
                Layout.fillWidth:   true
                visible:            root.missionItem && root.missionItem.specifiesAltitude

                RowLayout {
                    Layout.fillWidth: true
                    Label { text: qsTr("Altitude"); color: Tarvelin.globalPalette.text }
                    Label {
                        color:      Tarvelin.globalPalette.text
                        visible:    root.globalAltitudeMode !== Tarvelin.AltitudeModeRelative
                        text:       root.missionItem ? Tarvelin.altitudeModeShortDescription(root.missionItem.altitudeMode) : ""
                    }
                    Button {
                        objectName: "altitudeModeButton"
                        visible:    root.globalAltitudeMode === Tarvelin.AltitudeModeMixed
                        text:       root.missionItem ? root.modeName(root.missionItem.altitudeMode) : ""
                        onClicked:  altitudeModeMenu.open()
                    }
                }
                TextField {
                    Layout.fillWidth:   true
                    text:               root.missionItem ? root.missionItem.altitude.valueString : ""
                    onEditingFinished:  root.missionItem.altitude.value = text
                }
                Label {
                    color:      Tarvelin.globalPalette.text
                    visible:    root.missionItem && root.missionItem.altitudeMode === Tarvelin.AltitudeModeCalcAboveTerrain
                    text:       root.missionItem ? qsTr("Actual AMSL alt sent: %1 %2").arg(root.missionItem.amslAltAboveTerrain.valueString)
                                                                                      .arg(root.missionItem.amslAltAboveTerrain.units) : ""
                }
                Label {
                    Layout.fillWidth:       true
                    Layout.preferredWidth:  root._textWidth
                    wrapMode:               Text.WordWrap
                    color:              Tarvelin.globalPalette.text
                    visible:            root.missionItem && root.missionItem.isLandCommand
                    text:               qsTr("Altitude below specifies the approximate altitude of the ground. Normally 0 for landing back at original launch location.")
                }
            }

            // Parameters picked from a list
            Repeater {
                model: root.missionItem ? root.missionItem.comboboxFacts : null

                ColumnLayout {
                    Layout.fillWidth: true
                    Label {
                        color:      Tarvelin.globalPalette.text
                        visible:    object.name !== ""
                        text:       object.name
                    }
                    ComboBox {
                        Layout.fillWidth:   true
                        model:              object.enumStrings
                        currentIndex:       object.enumIndex
                        onActivated:        object.enumIndex = index
                    }
                }
            }

            GridLayout {
                Layout.fillWidth:   true
                columns:            2

                Repeater {
                    model: root.missionItem ? root.missionItem.textFieldFacts : null
                    Label { Layout.row: index; Layout.column: 0; color: Tarvelin.globalPalette.text; text: object.name }
                }
                Repeater {
                    model: root.missionItem ? root.missionItem.textFieldFacts : null
                    TextField {
                        Layout.row:         index
                        Layout.column:      1
                        Layout.fillWidth:   true
                        text:               object.valueString
                        onEditingFinished:  object.value = text
                    }
                }
            }

            // Optional values: NaN leaves the vehicle's value unchanged
            GridLayout {
                Layout.fillWidth:   true
                columns:            2

                Repeater {
                    model: root.missionItem ? root.missionItem.nanFacts : null
                    CheckBox {
                        Layout.row:     index
                        Layout.column:  0
                        text:           object.name
                        checked:        !isNaN(object.rawValue)
                        onClicked:      object.rawValue = checked ? 0 : NaN
                    }
                }
                Repeater {
                    model: root.missionItem ? root.missionItem.nanFacts : null
                    TextField {
                        Layout.row:         index
                        Layout.column:      1
                        Layout.fillWidth:   true
                        enabled:            !isNaN(object.rawValue)
                        text:               object.valueString
                        onEditingFinished:  object.value = text
                    }
                }
            }

            RowLayout {
                Layout.fillWidth:   true
                visible:            root._speedSection && root._speedSection.available

                CheckBox {
                    objectName:     "flightSpeedCheckBox"
                    text:           qsTr("Flight Speed")
                    checked:        root._speedSection ? root._speedSection.specifyFlightSpeed : false
                    onClicked:      root._speedSection.specifyFlightSpeed = checked
                }
                // Checked against the speed's limits: a negative speed is refused.
                FactTextField {
                    objectName:         "flightSpeedField"
                    Layout.fillWidth:   true
                    enabled:            root._speedSection ? root._speedSection.specifyFlightSpeed : false
                    fact:               root._speedSection ? root._speedSection.flightSpeed : null
                }
            }

            CameraSection {
                objectName:         "cameraSection"
                Layout.fillWidth:   true
                cameraSection:      root.missionItem ? root.missionItem.cameraSection : null
            }
        }
    }

    EditPositionDialog {
        id: positionDialog
        // The item keeps its altitude: only latitude and longitude are taken.
        onPositionSet: {
            if (root.missionItem) {
                root.missionItem.coordinate = QtPositioning.coordinate(coordinate.latitude, coordinate.longitude,
                                                                       root.missionItem.coordinate.altitude)
            }
        }
    }

    Menu {
        id:         altitudeModeMenu
        objectName: "altitudeModeMenu"
        title:      qsTr("Select Altitude Mode")

        Repeater {
            model: root.offeredAltitudeModes
            MenuItem {
                text:       root.modeName(modelData)
                checkable:  true
                checked:    root.missionItem ? root.missionItem.altitudeMode === modelData : false
                onTriggered: root.missionItem.altitudeMode = modelData
            }
        }
    }
}
