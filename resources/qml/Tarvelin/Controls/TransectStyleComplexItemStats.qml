import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0

// The figures of a transect-style item: covered area, photo count and interval, trigger distance.
GridLayout {
    id: root

    property var missionItem: null

    readonly property var _cameraCalc:  missionItem ? missionItem.cameraCalc : null
    readonly property var _units:       Tarvelin.unitsConversion

    columns:        2
    columnSpacing:  8
    rowSpacing:     2

    Label { text: qsTr("Survey Area"); color: Tarvelin.globalPalette.text }
    Label {
        objectName: "surveyAreaValue"
        color:      Tarvelin.globalPalette.text
        text:       root.missionItem && root._units
                    ? Number(root._units.squareMetersToAppSettingsAreaUnits(root.missionItem.coveredArea)).toFixed(2)
                      + " " + root._units.appSettingsAreaUnitsString
                    : ""
    }

    Label { text: qsTr("Photo Count"); color: Tarvelin.globalPalette.text }
    Label {
        objectName: "photoCountValue"
        color:      Tarvelin.globalPalette.text
        text:       root.missionItem ? root.missionItem.cameraShots : ""
    }

    Label { text: qsTr("Photo Interval"); color: Tarvelin.globalPalette.text }
    Label {
        objectName: "photoIntervalValue"
        color:      Tarvelin.globalPalette.text
        text:       root.missionItem ? root.missionItem.timeBetweenShots.toFixed(1) + " " + qsTr("secs") : ""
    }

    Label { text: qsTr("Trigger Distance"); color: Tarvelin.globalPalette.text }
    Label {
        objectName: "triggerDistanceValue"
        color:      Tarvelin.globalPalette.text
        text:       root._cameraCalc
                    ? root._cameraCalc.adjustedFootprintFrontal.valueString + " " + root._cameraCalc.adjustedFootprintFrontal.units
                    : ""
    }
}
