import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0

// The mission's statistics as the flight status walk last computed them: for the selected item
// its altitude difference, gradient, azimuth, heading and distances; for the whole mission its
// length, greatest distance from home, flight time (split into hover and cruise for a VTOL),
// photo count and the batteries it needs.
Rectangle {
    id: root
    implicitWidth:  statsLayout.width + (_margin * 2)
    implicitHeight: statsLayout.height + (_margin * 2)
    color:          Tarvelin.globalPalette.windowShade

    // The plan's MissionController, and the item whose leg is shown: the plan view's current
    // item unless the owner names another.
    property var missionController: null
    property var missionItem:       missionController && missionController.currentPlanViewItem !== undefined
                                    ? missionController.currentPlanViewItem : null

    readonly property real   _margin:       6
    readonly property string _notAvailable: "-.-"
    readonly property var    _mc:           missionController
    readonly property var    _vehicle:      _mc && _mc.masterController ? _mc.masterController.controllerVehicle : null
    readonly property bool   _vtol:         !!_vehicle && _vehicle.vtol
    readonly property var    _units:        Tarvelin.unitsConversion

    // Totals of the controller; a value the controller does not offer reads as unknown.
    function _number(value) {
        return (value === undefined || value === null) ? NaN : value
    }
    readonly property real missionDistance:     _mc ? _number(_mc.missionDistance) : NaN
    readonly property real missionMaxTelemetry: _mc ? _number(_mc.missionMaxTelemetry) : NaN
    readonly property real missionTime:         _mc ? _number(_mc.missionTime) : NaN
    readonly property real missionHoverTime:    _mc ? _number(_mc.missionHoverTime) : NaN
    readonly property real missionCruiseTime:   _mc ? _number(_mc.missionCruiseTime) : NaN
    readonly property real missionHoverDistance:  _mc ? _number(_mc.missionHoverDistance) : NaN
    readonly property real missionCruiseDistance: _mc ? _number(_mc.missionCruiseDistance) : NaN
    readonly property int  batteriesRequired:   _mc && _mc.batteriesRequired !== undefined ? _mc.batteriesRequired : -1
    readonly property int  batteryChangePoint:  _mc && _mc.batteryChangePoint !== undefined ? _mc.batteryChangePoint : -1

    // Photos of the whole mission: the sum of the camera shots of the items that take them.
    property int photoCount: 0
    function _recountPhotos() {
        var total = 0
        for (var i = 0; i < photoCounter.count; i++) {
            var counter = photoCounter.objectAt(i)
            if (counter) {
                total += counter.shots
            }
        }
        photoCount = total
    }
    Instantiator {
        id:         photoCounter
        model:      root._mc && root._mc.visualItems ? root._mc.visualItems : null
        delegate:   QtObject {
            readonly property int shots: object.cameraShots !== undefined ? object.cameraShots : 0
            onShotsChanged: root._recountPhotos()
        }
        onObjectAdded:      root._recountPhotos()
        onObjectRemoved:    root._recountPhotos()
    }

    readonly property real _altDifference:  missionItem ? _number(missionItem.altDifference) : NaN
    readonly property real _distance:       missionItem ? _number(missionItem.distance) : NaN
    readonly property real _gradient:       (_distance > 0) ? Math.atan(_altDifference / _distance) * 180 / Math.PI : NaN

    function formatDistance(meters) {
        if (isNaN(meters)) {
            return _notAvailable
        }
        // In the distance units the editors use; metres turn into kilometres from 1000 on.
        var unitsString = _units.appSettingsHorizontalDistanceUnitsString
        if (unitsString !== "m") {
            return Number(_units.metersToAppSettingsHorizontalDistanceUnits(meters)).toFixed(0) + " " + unitsString
        }
        return meters < 1000 ? qsTr("%1 m").arg(meters.toFixed(0)) : qsTr("%1 km").arg((meters / 1000).toFixed(2))
    }
    function formatAltitude(meters) {
        if (isNaN(meters)) {
            return _notAvailable
        }
        return Number(_units.metersToAppSettingsVerticalDistanceUnits(meters)).toFixed(1) + " "
                + _units.appSettingsVerticalDistanceUnitsString
    }
    function formatAngle(degrees) {
        return isNaN(degrees) ? _notAvailable : qsTr("%1 deg").arg(degrees.toFixed(0))
    }
    function formatTime(seconds) {
        if (isNaN(seconds)) {
            return _notAvailable
        }
        var total = Math.round(seconds)
        var hours = Math.floor(total / 3600)
        var minutes = Math.floor((total % 3600) / 60)
        var secs = total % 60
        function pad(n) { return n < 10 ? "0" + n : "" + n }
        return pad(hours) + ":" + pad(minutes) + ":" + pad(secs)
    }

    GridLayout {
        id:         statsLayout
        x:          root._margin
        y:          root._margin
        columns:    4
        columnSpacing: 12
        rowSpacing:    2

        // ---- Selected item ----
        Label { Layout.columnSpan: 4; font.bold: true; color: Tarvelin.globalPalette.text; text: qsTr("Selected Waypoint") }

        Label { color: Tarvelin.globalPalette.text; text: qsTr("Alt diff:") }
        Label {
            objectName: "altDifferenceValue"
            color:      Tarvelin.globalPalette.text
            text:       root.formatAltitude(root._altDifference)
        }
        Label { color: Tarvelin.globalPalette.text; text: qsTr("Azimuth:") }
        Label {
            objectName: "azimuthValue"
            color:      Tarvelin.globalPalette.text
            text:       root.formatAngle(root.missionItem ? root._number(root.missionItem.azimuth) : NaN)
        }

        Label { color: Tarvelin.globalPalette.text; text: qsTr("Gradient:") }
        Label {
            objectName: "gradientValue"
            color:      Tarvelin.globalPalette.text
            text:       root.formatAngle(root._gradient)
        }
        Label { color: Tarvelin.globalPalette.text; text: qsTr("Heading:") }
        Label {
            objectName: "headingValue"
            color:      Tarvelin.globalPalette.text
            text:       root.formatAngle(root.missionItem ? root._number(root.missionItem.missionVehicleYaw) : NaN)
        }

        Label { color: Tarvelin.globalPalette.text; text: qsTr("Dist prev WP:") }
        Label {
            objectName: "distanceValue"
            color:      Tarvelin.globalPalette.text
            text:       root.formatDistance(root._distance)
        }
        Label { color: Tarvelin.globalPalette.text; text: qsTr("Dist from start:") }
        Label {
            objectName: "distanceFromStartValue"
            color:      Tarvelin.globalPalette.text
            text:       root.formatDistance(root.missionItem ? root._number(root.missionItem.distanceFromStart) : NaN)
        }

        // ---- Whole mission ----
        Label { Layout.columnSpan: 4; font.bold: true; color: Tarvelin.globalPalette.text; text: qsTr("Total Mission") }

        Label { color: Tarvelin.globalPalette.text; text: qsTr("Distance:") }
        Label {
            objectName: "missionDistanceValue"
            color:      Tarvelin.globalPalette.text
            text:       root.formatDistance(root.missionDistance)
        }
        Label { color: Tarvelin.globalPalette.text; text: qsTr("Max telem dist:") }
        Label {
            objectName: "maxTelemetryValue"
            color:      Tarvelin.globalPalette.text
            text:       root.formatDistance(root.missionMaxTelemetry)
        }

        Label { color: Tarvelin.globalPalette.text; text: qsTr("Time:") }
        Label {
            objectName: "missionTimeValue"
            color:      Tarvelin.globalPalette.text
            text:       root.formatTime(root.missionTime)
        }
        Label { color: Tarvelin.globalPalette.text; text: qsTr("Photos:") }
        Label {
            objectName: "photoCountValue"
            color:      Tarvelin.globalPalette.text
            text:       root.photoCount
        }

        Label { color: Tarvelin.globalPalette.text; visible: root._vtol; text: qsTr("Hover distance:") }
        Label {
            objectName: "hoverDistanceValue"
            color:      Tarvelin.globalPalette.text
            visible:    root._vtol
            text:       root.formatDistance(root.missionHoverDistance)
        }
        Label { color: Tarvelin.globalPalette.text; visible: root._vtol; text: qsTr("Hover time:") }
        Label {
            objectName: "hoverTimeValue"
            color:      Tarvelin.globalPalette.text
            visible:    root._vtol
            text:       root.formatTime(root.missionHoverTime)
        }

        Label { color: Tarvelin.globalPalette.text; visible: root._vtol; text: qsTr("Cruise distance:") }
        Label {
            objectName: "cruiseDistanceValue"
            color:      Tarvelin.globalPalette.text
            visible:    root._vtol
            text:       root.formatDistance(root.missionCruiseDistance)
        }
        Label { color: Tarvelin.globalPalette.text; visible: root._vtol; text: qsTr("Cruise time:") }
        Label {
            objectName: "cruiseTimeValue"
            color:      Tarvelin.globalPalette.text
            visible:    root._vtol
            text:       root.formatTime(root.missionCruiseTime)
        }

        // ---- Battery ----
        Label { Layout.columnSpan: 4; font.bold: true; color: Tarvelin.globalPalette.text; text: qsTr("Battery") }

        Label { color: Tarvelin.globalPalette.text; text: qsTr("Batteries required:") }
        Label {
            objectName: "batteriesRequiredValue"
            color:      Tarvelin.globalPalette.text
            text:       root.batteriesRequired < 0 ? root._notAvailable : root.batteriesRequired
        }
        Label { color: Tarvelin.globalPalette.text; text: qsTr("Swap waypoint:") }
        Label {
            objectName: "batteryChangePointValue"
            color:      Tarvelin.globalPalette.text
            text:       root.batteryChangePoint < 0 ? root._notAvailable
                                                    : (root.batteryChangePoint === 0 ? qsTr("None") : root.batteryChangePoint)
        }
    }
}
