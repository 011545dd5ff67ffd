import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0

// The map items of a takeoff item: the takeoff marker (the climb-out or transition direction)
// and, while launch and takeoff are placed separately, a "Launch" marker. While the item's
// wizard waits for the launch point, a click on the map sets it.
MapItemGroup {
    id: root

    property var    missionItem:    null    // TakeoffMissionItem
    property var    map:            null    // the Map the group is shown on
    property bool   interactive:    true

    readonly property var   _controllerVehicle: missionItem ? missionItem.masterController.controllerVehicle : null
    readonly property bool  _fixedWing:         _controllerVehicle ? _controllerVehicle.fixedWing : false
    readonly property bool  _waitingForLaunch:  missionItem ? (missionItem.wizardMode && !missionItem.launchCoordinate.isValid) : false
    // Without a coordinate of its own the takeoff marker stands on the launch point.
    readonly property var   _takeoffCoordinate: missionItem ? (missionItem.specifiesCoordinate ? missionItem.coordinate
                                                                                               : missionItem.launchCoordinate)
                                                            : QtPositioning.coordinate()
    readonly property bool  _showLaunch:        missionItem ? (!missionItem.launchTakeoffAtSameLocation && missionItem.launchCoordinate.isValid) : false

    function _round8(value) {
        return isNaN(value) ? value : Math.round(value * 100000000) / 100000000
    }

    // A click on the map while the wizard waits for the launch point.
    function mapClicked(coordinate) {
        if (!_waitingForLaunch) {
            return
        }
        missionItem.launchCoordinate = QtPositioning.coordinate(_round8(coordinate.latitude),
                                                                _round8(coordinate.longitude),
                                                                _round8(coordinate.altitude))
        if (missionItem.launchTakeoffAtSameLocation || !_fixedWing) {
            missionItem.wizardMode = false
        }
    }

    MapQuickItem {
        id:             takeoffMarker
        objectName:     "takeoffMarker"
        visible:        root._takeoffCoordinate.isValid
        coordinate:     root._takeoffCoordinate
        anchorPoint.x:  sourceItem.width / 2
        anchorPoint.y:  sourceItem.height / 2
        z:              Tarvelin.zOrderMapItems

        sourceItem: Rectangle {
            width:          24
            height:         24
            radius:         12
            color:          "#008000"
            border.color:   "white"
            Text { anchors.centerIn: parent; color: "white"; text: "T" }

            MouseArea {
                anchors.fill:   parent
                enabled:        root.interactive && root.map
                drag.target:    takeoffMarker
                // Once dragged, the handle stays under the pointer; a click moves nothing.
                drag.smoothed: false
                onReleased: {
                    if (!drag.active) {
                        return
                    }
                    var centre = takeoffMarker.mapToItem(root.map, takeoffMarker.anchorPoint.x, takeoffMarker.anchorPoint.y)
                    var coordinate = root.map.toCoordinate(centre, false)
                    if (root.missionItem.specifiesCoordinate) {
                        root.missionItem.coordinate = coordinate
                    } else {
                        root.missionItem.launchCoordinate = coordinate
                    }
                    takeoffMarker.coordinate = Qt.binding(function() { return root._takeoffCoordinate })
                }
            }
        }
    }

    MapQuickItem {
        id:             launchMarker
        objectName:     "launchMarker"
        visible:        root._showLaunch
        coordinate:     root.missionItem ? root.missionItem.launchCoordinate : QtPositioning.coordinate()
        anchorPoint.x:  sourceItem.width / 2
        anchorPoint.y:  sourceItem.height / 2
        z:              Tarvelin.zOrderMapItems

        sourceItem: Rectangle {
            width:          labelText.implicitWidth + 12
            height:         22
            radius:         4
            color:          "#404040"
            border.color:   "white"
            Text { id: labelText; anchors.centerIn: parent; color: "white"; text: qsTr("Launch") }

            MouseArea {
                anchors.fill:   parent
                enabled:        root.interactive && root.map
                drag.target:    launchMarker
                // Once dragged, the handle stays under the pointer; a click moves nothing.
                drag.smoothed: false
                onReleased: {
                    if (!drag.active) {
                        return
                    }
                    var centre = launchMarker.mapToItem(root.map, launchMarker.anchorPoint.x, launchMarker.anchorPoint.y)
                    root.missionItem.launchCoordinate = root.map.toCoordinate(centre, false)
                    launchMarker.coordinate = Qt.binding(function() {
                        return root.missionItem ? root.missionItem.launchCoordinate : QtPositioning.coordinate()
                    })
                }
            }
        }
    }
}
