import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.FlightMap 1.0
import Tarvelin.Palette 1.0

// The map items of one simple mission item: its indicator at the coordinate, a drag handle while
// it is the current item of the plan view, and for a loiter item of a fixed-wing or VTOL vehicle
// its loiter circle, whose radius can be dragged (negative radius: counter-clockwise).
MapItemGroup {
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }
    id: root

    property var    missionItem:    null    // SimpleMissionItem
    property var    map:            null    // the Map the group is shown on
    property bool   interactive:    true    // plan view (false in the fly view)

    // The indicator was clicked: the plan view selects the item.
    signal clicked(int sequenceNumber)

    readonly property bool  _showIndicator:     missionItem ? missionItem.specifiesCoordinate : false
    readonly property bool  _showDragHandle:    _showIndicator && interactive && missionItem.isCurrentItem
    // The settings item (planned home) has no loiter radius.
    readonly property bool  _showLoiterCircle:  !!missionItem && missionItem.showLoiterRadius === true
    readonly property real  _loiterRadius:      (missionItem && _showLoiterCircle) ? Math.abs(missionItem.loiterRadius) : 0
    readonly property bool  _clockwise:         missionItem ? missionItem.loiterRadius >= 0 : true
    readonly property var   _coordinate:        missionItem ? missionItem.coordinate : QtPositioning.coordinate()

    MapQuickItem {
        id:             indicator
        objectName:     "itemIndicator"
        visible:        root._showIndicator
        coordinate:     root._coordinate
        anchorPoint.x:  sourceItem.width / 2
        anchorPoint.y:  sourceItem.height / 2
        z:              Tarvelin.zOrderMapItems

        sourceItem: Rectangle {
            width:          24
            height:         24
            radius:         12
            color:          root.missionItem && root.missionItem.isCurrentItem ? "#ffa500" : "#008000"
            border.color:   "white"
            Text {
                anchors.centerIn:   parent
                color:              "white"
                text:               root.missionItem ? (root.missionItem.abbreviation !== "" ? root.missionItem.abbreviation.charAt(0)
                                                                                             : root.missionItem.sequenceNumber) : ""
            }
            MouseArea {
                anchors.fill:   parent
                enabled:        root.interactive
                onClicked:      root.clicked(root.missionItem.sequenceNumber)
            }
        }
    }

    // Drag handle: dragging writes the item's coordinate.
    MapQuickItem {
        id:             dragHandle
        objectName:     "dragHandle"
        visible:        root._showDragHandle
        coordinate:     root._coordinate
        anchorPoint.x:  sourceItem.width / 2
        anchorPoint.y:  sourceItem.height / 2
        z:              Tarvelin.zOrderMapItems + 1

        sourceItem: Rectangle {
            width:          36
            height:         36
            radius:         18
            color:          "transparent"
            border.color:   "white"
            border.width:   2

            MouseArea {
                anchors.fill:   parent
                enabled:        root._showDragHandle && root.map
                drag.target:    dragHandle
                // Once dragged, the handle stays under the pointer; a click moves nothing.
                drag.smoothed: false
                onReleased: {
                    if (!drag.active) {
                        return
                    }
                    var centre = dragHandle.mapToItem(root.map, dragHandle.anchorPoint.x, dragHandle.anchorPoint.y)
                    root.missionItem.coordinate = root.map.toCoordinate(centre, false /* clipToViewPort */)
                    dragHandle.coordinate = Qt.binding(function() { return root._coordinate })
                }
            }
        }
    }

    // Loiter circle, red while the leg into it hits the terrain.
    VyrMapCircleItem {
        id:             loiterCircle
        objectName:     "loiterCircle"
        visible:        root._showLoiterCircle
        center:         root._coordinate
        radius:         root._loiterRadius
        color:          "transparent"
        border.color:   root.missionItem && root.missionItem.terrainCollision ? "red"
                        : root.missionItem && root.missionItem.terrainUnknown ? vyrPal.colorOrange : "white"
        border.width:   2
    }

    // Radius handle on the circle's east edge: dragging it sets the radius, keeping the direction.
    MapQuickItem {
        id:             radiusHandle
        objectName:     "radiusHandle"
        visible:        root._showLoiterCircle && root.interactive
        coordinate:     root._coordinate.isValid ? root._coordinate.atDistanceAndAzimuth(root._loiterRadius, 90) : root._coordinate
        anchorPoint.x:  sourceItem.width / 2
        anchorPoint.y:  sourceItem.height / 2
        z:              Tarvelin.zOrderMapItems + 1

        sourceItem: Rectangle {
            width:  16
            height: 16
            radius: 8
            color:  "white"

            MouseArea {
                anchors.fill:   parent
                enabled:        radiusHandle.visible && root.map
                drag.target:    radiusHandle
                // Once dragged, the handle stays under the pointer; a click moves nothing.
                drag.smoothed: false
                onReleased: {
                    if (!drag.active) {
                        return
                    }
                    var edge = radiusHandle.mapToItem(root.map, radiusHandle.anchorPoint.x, radiusHandle.anchorPoint.y)
                    var radius = root._coordinate.distanceTo(root.map.toCoordinate(edge, false))
                    root.missionItem.loiterRadius = root._clockwise ? radius : -radius
                    radiusHandle.coordinate = Qt.binding(function() {
                        return root._coordinate.isValid ? root._coordinate.atDistanceAndAzimuth(root._loiterRadius, 90) : root._coordinate
                    })
                }
            }
        }
    }
}
