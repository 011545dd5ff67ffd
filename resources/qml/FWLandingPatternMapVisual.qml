import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.FlightMap 1.0

// The map items of a landing pattern: the loiter circle around the final approach point, the
// approach leg to the tangent point, the final leg to the landing point, and draggable markers
// for the approach ("A") and landing ("L") points. Until the landing point is placed, a click
// on the map places it.
MapItemGroup {
    id: root

    property var    missionItem:    null    // LandingComplexItem
    property var    map:            null    // the Map the group is shown on
    property bool   interactive:    true
    // Fixed wing moves the whole pattern with the landing point; VTOL keeps the approach point.
    property bool   moveWholePattern: true

    readonly property bool  _placed:        missionItem ? missionItem.landingCoordSet : false
    readonly property bool  _loiter:        missionItem ? !!missionItem.useLoiterToAlt.value : false
    readonly property var   _approach:      missionItem ? missionItem.finalApproachCoordinate : QtPositioning.coordinate()
    readonly property var   _tangent:       missionItem ? missionItem.loiterTangentCoordinate : QtPositioning.coordinate()
    readonly property var   _landing:       missionItem ? missionItem.landingCoordinate : QtPositioning.coordinate()

    function _round8(value) {
        return isNaN(value) ? value : Math.round(value * 100000000) / 100000000
    }

    // A click on the map while the landing point is not placed yet.
    function mapClicked(coordinate) {
        if (!missionItem || _placed) {
            return
        }
        missionItem.landingCoordinate = QtPositioning.coordinate(_round8(coordinate.latitude), _round8(coordinate.longitude))
    }

    function _markerCoordinate(marker) {
        var centre = marker.mapToItem(root.map, marker.anchorPoint.x, marker.anchorPoint.y)
        return root.map.toCoordinate(centre, false)
    }

    VyrMapCircleItem {
        objectName:     "loiterCircle"
        visible:        root._placed && root._loiter
        center:         root._approach
        radius:         root.missionItem ? root.missionItem.loiterRadius.rawValue : 0
        border.width:   2
        border.color:   "green"
        color:          "transparent"
    }

    VyrMapPolylineItem {
        objectName:     "approachPath"
        visible:        root._placed
        line.width:     3
        line.color:     "green"
        path:           root._placed ? [ root._loiter ? root._tangent : root._approach, root._landing ] : []
    }

    MapQuickItem {
        id:             approachMarker
        objectName:     "approachMarker"
        visible:        root._placed
        coordinate:     root._approach
        anchorPoint.x:  sourceItem.width / 2
        anchorPoint.y:  sourceItem.height / 2
        z:              Tarvelin.zOrderMapItems

        sourceItem: Rectangle {
            width:          24
            height:         24
            radius:         12
            color:          "#008000"
            border.color:   "white"
            Text { anchors.centerIn: parent; color: "white"; text: "A" }

            MouseArea {
                anchors.fill:   parent
                enabled:        root.interactive && !!root.map
                drag.target:    approachMarker
                // Once dragged, the handle stays under the pointer; a click moves nothing.
                drag.smoothed: false
                onReleased: {
                    if (!drag.active) {
                        return
                    }
                    root.missionItem.finalApproachCoordinate = root._markerCoordinate(approachMarker)
                    approachMarker.coordinate = Qt.binding(function() { return root._approach })
                }
            }
        }
    }

    MapQuickItem {
        id:             landingMarker
        objectName:     "landingMarker"
        visible:        root._placed
        coordinate:     root._landing
        anchorPoint.x:  sourceItem.width / 2
        anchorPoint.y:  sourceItem.height / 2
        z:              Tarvelin.zOrderMapItems

        sourceItem: Rectangle {
            width:          24
            height:         24
            radius:         12
            color:          "#008000"
            border.color:   "white"
            Text { anchors.centerIn: parent; color: "white"; text: "L" }

            MouseArea {
                anchors.fill:   parent
                enabled:        root.interactive && !!root.map
                drag.target:    landingMarker
                // Once dragged, the handle stays under the pointer; a click moves nothing.
                drag.smoothed: false
                onReleased: {
                    if (!drag.active) {
                        return
                    }
                    var coordinate = root._markerCoordinate(landingMarker)
                    if (root.moveWholePattern) {
                        root.missionItem.moveLandingPosition(coordinate)
                    } else {
                        root.missionItem.landingCoordinate = coordinate
                    }
                    landingMarker.coordinate = Qt.binding(function() { return root._landing })
                }
            }
        }
    }
}
