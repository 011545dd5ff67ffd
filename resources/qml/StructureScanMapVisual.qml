import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.FlightMap 1.0

// The map items of a structure scan: the structure's outline (editable while the item is the
// current one: vertices are dragged, a click on an edge's middle handle adds a vertex there; red
// while part of the scan collides with the terrain), the flight polygon the vehicle orbits, and
// the entry and exit markers with their sequence numbers. While the outline has fewer than three
// vertices, a click on the map adds one.
MapItemGroup {
    id: root

    property var    missionItem:    null    // StructureScanComplexItem
    property var    map:            null    // the Map the group is shown on
    property bool   interactive:    true

    // A click on the entry or exit marker: the plan view selects the item.
    signal clicked(int sequenceNumber)

    readonly property var   _structurePolygon:  missionItem ? missionItem.structurePolygon : null
    readonly property var   _flightPolygon:     missionItem ? missionItem.flightPolygon : null
    readonly property bool  _editing:           interactive && !!missionItem && missionItem.isCurrentItem && !!map
    readonly property bool  _exitValid:         !!missionItem && missionItem.exitCoordinate.isValid

    function _round8(value) {
        return isNaN(value) ? value : Math.round(value * 100000000) / 100000000
    }

    // A click on the map: traces the outline until it is a polygon.
    function mapClicked(coordinate) {
        if (!missionItem || !_structurePolygon || _structurePolygon.isValid) {
            return
        }
        _structurePolygon.appendVertex(QtPositioning.coordinate(_round8(coordinate.latitude), _round8(coordinate.longitude)))
    }

    VyrMapPolygonItem {
        objectName:     "structurePolygon"
        path:           root._structurePolygon ? root._structurePolygon.path : []
        border.width:   1
        border.color:   "black"
        color:          root._structurePolygon && root._structurePolygon.showAltColor ? "red" : "green"
        opacity:        0.5
    }

    VyrMapPolygonItem {
        objectName:     "flightPolygon"
        path:           root._flightPolygon ? root._flightPolygon.path : []
        border.width:   2
        border.color:   "white"
        color:          "transparent"
    }

    MapQuickItem {
        objectName:     "entryMarker"
        visible:        root._exitValid
        coordinate:     root.missionItem ? root.missionItem.coordinate : QtPositioning.coordinate()
        anchorPoint.x:  sourceItem.width
        anchorPoint.y:  sourceItem.height / 2
        z:              Tarvelin.zOrderMapItems

        sourceItem: Label {
            padding:    2
            color:      "white"
            text:       qsTr("Entry") + " " + (root.missionItem ? root.missionItem.sequenceNumber : "")
            background: Rectangle { color: "#008000"; radius: 3 }

            MouseArea {
                anchors.fill:   parent
                onClicked:      if (root.missionItem) root.clicked(root.missionItem.sequenceNumber)
            }
        }
    }

    MapQuickItem {
        objectName:     "exitMarker"
        visible:        root._exitValid
        coordinate:     root.missionItem ? root.missionItem.exitCoordinate : QtPositioning.coordinate()
        anchorPoint.x:  0
        anchorPoint.y:  sourceItem.height / 2
        z:              Tarvelin.zOrderMapItems

        sourceItem: Label {
            padding:    2
            color:      "white"
            text:       qsTr("Exit") + " " + (root.missionItem ? root.missionItem.lastSequenceNumber : "")
            background: Rectangle { color: "#800000"; radius: 3 }

            MouseArea {
                anchors.fill:   parent
                onClicked:      if (root.missionItem) root.clicked(root.missionItem.sequenceNumber)
            }
        }
    }

    MapVertexMenu {
        id:         outlineVertexMenu
        shape:      root._structurePolygon
        polygon:    true
    }

    // One drag handle per outline vertex, on the map only while the item is being edited.
    Instantiator {
        model:  root._editing && root._structurePolygon ? root._structurePolygon.pathModel : null
        active: root._editing

        delegate: MapQuickItem {
            id:             handle
            objectName:     "outlineVertexHandle"
            coordinate:     object ? object.coordinate : QtPositioning.coordinate()
            anchorPoint.x:  sourceItem.width / 2
            anchorPoint.y:  sourceItem.height / 2
            z:              Tarvelin.zOrderMapItems + 1

            sourceItem: Rectangle {
                width:          14
                height:         14
                radius:         7
                color:          "white"
                border.color:   "black"

                MouseArea {
                    anchors.fill:   parent
                    drag.target:    handle
                    // Once dragged, the handle stays under the pointer; a click moves nothing.
                    drag.smoothed:  false
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    // A right click, or a long press, opens the vertex's menu.
                    onClicked:      if (mouse.button === Qt.RightButton) outlineVertexMenu.popupFor(index)
                    onPressAndHold: outlineVertexMenu.popupFor(index)
                    onReleased: {
                        if (!drag.active) {
                            return
                        }
                        var centre = handle.mapToItem(root.map, handle.anchorPoint.x, handle.anchorPoint.y)
                        var coordinate = root.map.toCoordinate(centre, false)
                        root._structurePolygon.adjustVertex(index, QtPositioning.coordinate(root._round8(coordinate.latitude), root._round8(coordinate.longitude)))
                        handle.coordinate = Qt.binding(function() { return object ? object.coordinate : QtPositioning.coordinate() })
                    }
                }
            }
        }

        onObjectAdded:      if (root.map) root.map.addMapItem(object)
        onObjectRemoved:    if (root.map) root.map.removeMapItem(object)
    }

    // One handle in the middle of each outline edge: a click splits the edge there.
    Instantiator {
        // By the path, which is complete when it is announced (the count can run ahead of it).
        model:  root._editing && root._structurePolygon && root._structurePolygon.path.length >= 3 ? root._structurePolygon.path.length : 0
        active: root._editing

        delegate: MapQuickItem {
            objectName:     "outlineSplitHandle"
            coordinate: {
                var path = root._structurePolygon ? root._structurePolygon.path : []
                var from = index < path.length ? path[index] : undefined
                var to   = path.length > 0 ? path[(index + 1) % path.length] : undefined
                return from && to ? from.atDistanceAndAzimuth(from.distanceTo(to) / 2, from.azimuthTo(to)) : QtPositioning.coordinate()
            }
            anchorPoint.x:  sourceItem.width / 2
            anchorPoint.y:  sourceItem.height / 2
            z:              Tarvelin.zOrderMapItems + 1

            sourceItem: Rectangle {
                width:          14
                height:         14
                radius:         7
                color:          "#80ffffff"
                border.color:   "black"
                Text { anchors.centerIn: parent; text: "+"; color: "black"; font.pixelSize: 11 }

                MouseArea {
                    anchors.fill:   parent
                    onClicked:      root._structurePolygon.splitPolygonSegment(index)
                }
            }
        }

        onObjectAdded:      if (root.map) root.map.addMapItem(object)
        onObjectRemoved:    if (root.map) root.map.removeMapItem(object)
    }
}
