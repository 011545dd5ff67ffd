import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// How a transect-style item's altitude is measured, and the limits of terrain following.
ColumnLayout {
    id: root

    property var missionItem: null

    readonly property var   _cameraCalc:        missionItem ? missionItem.cameraCalc : null
    readonly property var   _masterController:  missionItem ? missionItem.masterController : null
    readonly property var   _controllerVehicle: _masterController ? _masterController.controllerVehicle : null
    readonly property int   _distanceMode:      _cameraCalc ? _cameraCalc.distanceMode : Tarvelin.AltitudeModeRelative
    readonly property bool  _showAbsolute:      Tarvelin.corePlugin ? Tarvelin.corePlugin.options.showMissionAbsoluteAltitude : false
    readonly property bool  _terrainCalc:       _distanceMode === Tarvelin.AltitudeModeCalcAboveTerrain

    // Every mode but the mission-wide Mixed; the terrain frame only where the vehicle follows it;
    // AMSL only where the plugin shows it and the operator enters the distances himself.
    readonly property var offeredAltitudeModes: {
        if (!_cameraCalc) {
            return []
        }
        var modes = [ Tarvelin.AltitudeModeRelative ]
        if (_showAbsolute && _cameraCalc.isManualCamera) {
            modes.push(Tarvelin.AltitudeModeAbsolute)
        }
        modes.push(Tarvelin.AltitudeModeCalcAboveTerrain)
        if (_controllerVehicle && _controllerVehicle.supportsTerrainFrame) {
            modes.push(Tarvelin.AltitudeModeTerrainFrame)
        }
        return modes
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

    spacing: 4

    RowLayout {
        Layout.fillWidth: true

        Label {
            objectName:         "altitudeModeDescription"
            Layout.fillWidth:   true
            color:              Tarvelin.globalPalette.text
            wrapMode:           Text.WordWrap
            text:               root._cameraCalc ? Tarvelin.altitudeModeShortDescription(root._distanceMode) : ""
        }
        ToolButton {
            objectName: "altitudeModeButton"
            text:       "\u25BE"
            enabled:    !!root._cameraCalc
            onClicked:  altitudeModeMenu.open()
        }
    }

    GridLayout {
        Layout.fillWidth:   true
        columns:            2
        enabled:            root._terrainCalc

        Label { text: qsTr("Tolerance"); color: Tarvelin.globalPalette.text }
        FactTextField {
            objectName:         "toleranceField"
            Layout.fillWidth:   true
            fact:               root.missionItem ? root.missionItem.terrainAdjustTolerance : null
        }

        Label { text: qsTr("Max Climb Rate"); color: Tarvelin.globalPalette.text }
        FactTextField {
            objectName:         "maxClimbRateField"
            Layout.fillWidth:   true
            fact:               root.missionItem ? root.missionItem.terrainAdjustMaxClimbRate : null
        }

        Label { text: qsTr("Max Descent Rate"); color: Tarvelin.globalPalette.text }
        FactTextField {
            objectName:         "maxDescentRateField"
            Layout.fillWidth:   true
            fact:               root.missionItem ? root.missionItem.terrainAdjustMaxDescentRate : null
        }
    }

    Menu {
        id:         altitudeModeMenu
        objectName: "altitudeModeMenu"
        title:      qsTr("Select Altitude Mode")

        Repeater {
            model: root.offeredAltitudeModes
            MenuItem {
                text:           root.modeName(modelData)
                checkable:      true
                checked:        root._distanceMode === modelData
                onTriggered:    root._cameraCalc.distanceMode = modelData
            }
        }
    }
}
