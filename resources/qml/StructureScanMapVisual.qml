import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.FlightMap 1.0

// The map items of a structure scan: the structure's outline (edited with the shared shape
// handles while the item is the current one: vertices dragged, edges split, the whole outline
// moved by its centre; red while part of the scan collides with the terrain), the flight
// polygon the vehicle orbits, and the entry and exit markers with their sequence numbers. While the outline has fewer than three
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

    // The outline's vertex, split and move handles while the item is being edited.
    MapShapeHandles {
        shape:              root._structurePolygon
        map:                root.map
        editing:            root._editing
        roundCoordinates:   true
        handleSize:         14
        vertexHandleName:   "outlineVertexHandle"
        splitHandleName:    "outlineSplitHandle"
        centerHandleName:   "outlineCenterHandle"
    }
}
