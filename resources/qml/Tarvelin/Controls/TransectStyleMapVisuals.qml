import QtQuick 2.15
import QtQml 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.FlightMap 1.0
import Tarvelin.Palette 1.0

// The map items shared by the transect-style items: the area polygon (edited with the shared
// shape handles while the item is current and the concrete visual allows it), the transects, the entry and
// exit markers and direction arrows on the outer transects.
MapItemGroup {
    id: root
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    property var    missionItem:        null    // TransectStyleComplexItem
    property var    map:                null    // the Map the group is shown on
    property bool   interactive:        true    // plan view (false in the fly view)
    property bool   polygonInteractive: true    // the concrete item edits its area on the map

    // A marker was clicked: the plan view selects the item.
    signal clicked(int sequenceNumber)

    readonly property bool  _current:       missionItem ? missionItem.isCurrentItem : false
    readonly property var   _polygon:       missionItem ? missionItem.surveyAreaPolygon : null
    readonly property var   _points:        missionItem ? missionItem.visualTransectPoints : []
    readonly property bool  _turnarounds:   missionItem ? missionItem.turnAroundDistance.rawValue > 0 : false
    readonly property bool  _polygonEditable: _current && interactive && polygonInteractive && !!map
    readonly property int   _pointsPerTransect: _turnarounds ? 4 : 2
    readonly property int   _transectCount: Math.floor(_points.length / _pointsPerTransect)
    readonly property var   _exitCoordinate: missionItem ? missionItem.exitCoordinate : QtPositioning.coordinate()

    // Legs drawn while the item is not current: the first and the last, into and out of the
    // pattern over the turnarounds.
    readonly property var _outerLegs: {
        var n = _points.length
        if (_current || !_turnarounds || n < 4) {
            return []
        }
        return [ [ _points[0], _points[1] ], [ _points[n - 2], _points[n - 1] ] ]
    }

    // Transects that carry a direction arrow: the outer two, and the next ones in when there
    // are more than three.
    readonly property var _arrowTransects: {
        var n = _transectCount
        if (n <= 0) {
            return []
        }
        var list = [ 0 ]
        if (n > 1) {
            list.push(n - 1)
        }
        if (n > 3) {
            list.push(1)
            list.push(n - 2)
        }
        return list
    }

    VyrMapPolygonItem {
        objectName:     "surveyAreaPolygon"
        path:           root._polygon ? root._polygon.path : []
        border.width:   1
        border.color:   "black"
        // Interior at half the item's opacity; the terrain colour while the path hits the ground.
        readonly property color _interior: root._polygon && root._polygon.showAltColor ? vyrPal.surveyPolygonTerrainCollision
                                                                                     : vyrPal.surveyPolygonInterior
        color:          Qt.rgba(_interior.r, _interior.g, _interior.b, 0.5)
    }

    VyrMapPolylineItem {
        objectName:     "transectPath"
        visible:        root._current
        line.width:     2
        line.color:     "white"
        path:           root._current ? root._points : []
    }

    VyrMapPolylineItem {
        objectName:     "firstLeg"
        visible:        root._outerLegs.length > 0
        line.width:     2
        line.color:     "white"
        path:           root._outerLegs.length > 0 ? root._outerLegs[0] : []
    }

    VyrMapPolylineItem {
        objectName:     "lastLeg"
        visible:        root._outerLegs.length > 0
        line.width:     2
        line.color:     "white"
        path:           root._outerLegs.length > 0 ? root._outerLegs[1] : []
    }

    MapQuickItem {
        objectName:     "entryMarker"
        visible:        root._exitCoordinate.isValid
        coordinate:     root.missionItem ? root.missionItem.coordinate : QtPositioning.coordinate()
        anchorPoint.x:  sourceItem.width / 2
        anchorPoint.y:  sourceItem.height / 2
        z:              Tarvelin.zOrderMapItems

        sourceItem: Rectangle {
            width:          24
            height:         24
            radius:         12
            color:          root._current ? "#ffa500" : "#008000"
            border.color:   "white"
            Text {
                anchors.centerIn:   parent
                color:              "white"
                text:               root.missionItem ? root.missionItem.sequenceNumber : ""
            }
            MouseArea {
                anchors.fill:   parent
                onClicked:      if (root.missionItem) root.clicked(root.missionItem.sequenceNumber)
            }
        }
    }

    MapQuickItem {
        objectName:     "exitMarker"
        visible:        root._exitCoordinate.isValid
        coordinate:     root._exitCoordinate
        anchorPoint.x:  sourceItem.width / 2
        anchorPoint.y:  sourceItem.height / 2
        z:              Tarvelin.zOrderMapItems

        sourceItem: Rectangle {
            width:          24
            height:         24
            radius:         12
            color:          root._current ? "#ffa500" : "#008000"
            border.color:   "white"
            Text {
                anchors.centerIn:   parent
                color:              "white"
                text:               root.missionItem ? root.missionItem.lastSequenceNumber : ""
            }
            MouseArea {
                anchors.fill:   parent
                onClicked:      if (root.missionItem) root.clicked(root.missionItem.sequenceNumber)
            }
        }
    }

    // Direction arrows are made per entry and put on the map.
    Instantiator {
        model: root.map ? root._arrowTransects : []
        delegate: MapQuickItem {
            id:                     arrow
            objectName:             "directionArrow"
            readonly property int   _first:     modelData * root._pointsPerTransect + (root._turnarounds ? 1 : 0)
            readonly property var   _from:      root._points[_first]
            readonly property var   _to:        root._points[_first + 1]
            coordinate:     _from && _to ? _from.atDistanceAndAzimuth(_from.distanceTo(_to) / 2, _from.azimuthTo(_to))
                                         : QtPositioning.coordinate()
            anchorPoint.x:  sourceItem.width / 2
            anchorPoint.y:  sourceItem.height / 2
            z:              Tarvelin.zOrderMapItems
            sourceItem: Text {
                color:      "white"
                font.pixelSize: 18
                text:       "\u27A4"
                rotation:   arrow._from && arrow._to ? arrow._from.azimuthTo(arrow._to) - 90 : 0
            }
        }
        onObjectAdded:      root.map.addMapItem(object)
        onObjectRemoved:    root.map.removeMapItem(object)
    }

    // The area's vertex, split and move handles while the concrete item edits it.
    MapShapeHandles {
        shape:              root._polygon
        map:                root.map
        editing:            root._polygonEditable
        keepClockwise:      true
        vertexHandleName:   "polygonVertexHandle"
        splitHandleName:    "polygonSplitHandle"
        centerHandleName:   "polygonCenterHandle"
    }
}
