import QtQuick 2.15
import QtQml 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0

// The editing handles of a polygon or polyline on the plan map, the same for every shape the
// plan edits (survey and structure outlines, corridor lines, fence polygons): a drag handle on
// every vertex (its menu from a right click or a long press), a split handle in the middle of
// every edge (a click adds a vertex there). The handles are map items of their own, on the map
// only while `editing`.
Item {
    id: root
    width: 0
    height: 0

    property var    shape:              null    // VyrMapPolygon or VyrMapPolyline
    property var    map:                null
    property bool   editing:            false
    property bool   polyline:           false
    /// Polygons whose winding matters are turned clockwise again after a vertex edit.
    property bool   keepClockwise:      false
    /// Dropped positions rounded to 1e-8 degrees.
    property bool   roundCoordinates:   false
    property color  handleColor:        "white"
    property color  borderColor:        "black"
    property real   handleSize:         16

    property string vertexHandleName:   "vertexHandle"
    property string splitHandleName:    "splitHandle"

    readonly property bool _active: editing && !!shape && !!map
    readonly property var  _path:   _active ? shape.path : []
    readonly property int  _edgeCount: polyline ? Math.max(_path.length - 1, 0) : (_path.length >= 3 ? _path.length : 0)

    function _round8(value) {
        return isNaN(value) ? value : Math.round(value * 100000000) / 100000000
    }

    /// The map coordinate under a handle's anchor.
    function _dropCoordinate(handle) {
        var point = handle.mapToItem(root.map, handle.anchorPoint.x, handle.anchorPoint.y)
        var coordinate = root.map.toCoordinate(point, false)
        return roundCoordinates ? QtPositioning.coordinate(_round8(coordinate.latitude), _round8(coordinate.longitude))
                                : coordinate
    }

    function _midpoint(index) {
        var path = _path
        var from = index < path.length ? path[index] : undefined
        var to   = path.length > 0 ? path[(index + 1) % path.length] : undefined
        return from && to ? from.atDistanceAndAzimuth(from.distanceTo(to) / 2, from.azimuthTo(to)) : QtPositioning.coordinate()
    }

    function splitEdge(index) {
        if (!shape || index < 0 || index >= _edgeCount) {
            return
        }
        if (polyline) {
            shape.splitSegment(index)
        } else {
            shape.splitPolygonSegment(index)
        }
    }

    MapVertexMenu {
        id:             vertexMenu
        shape:          root.shape
        polygon:        !root.polyline
        keepClockwise:  root.keepClockwise
    }

    // One drag handle per vertex.
    Instantiator {
        model:  root._active ? root.shape.pathModel : null
        active: root._active

        delegate: MapQuickItem {
            id:             vertexHandle
            objectName:     root.vertexHandleName
            coordinate:     object ? object.coordinate : QtPositioning.coordinate()
            anchorPoint.x:  sourceItem.width / 2
            anchorPoint.y:  sourceItem.height / 2
            z:              Tarvelin.zOrderMapItems + 2

            sourceItem: Rectangle {
                width:          root.handleSize
                height:         root.handleSize
                radius:         width / 2
                color:          root.handleColor
                border.color:   root.borderColor
                border.width:   2

                MouseArea {
                    anchors.fill:   parent
                    drag.target:    vertexHandle
                    // Once dragged, the handle stays under the pointer; a click moves nothing.
                    drag.smoothed:  false
                    // The map does not take the drag over as a pan.
                    preventStealing: true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked:      if (mouse.button === Qt.RightButton) vertexMenu.popupFor(index)
                    onPressAndHold: vertexMenu.popupFor(index)
                    onReleased: {
                        if (!drag.active) {
                            return
                        }
                        root.shape.adjustVertex(index, root._dropCoordinate(vertexHandle))
                        if (root.keepClockwise) {
                            root.shape.verifyClockwiseWinding()
                        }
                        vertexHandle.coordinate = Qt.binding(function() { return object ? object.coordinate : QtPositioning.coordinate() })
                    }
                }
            }
        }

        onObjectAdded:      if (root.map) root.map.addMapItem(object)
        onObjectRemoved:    if (root.map) root.map.removeMapItem(object)
    }

    // One split handle in the middle of each edge. By the path, which is complete when it is
    // announced (the vertex model's count can run ahead of it).
    Instantiator {
        model:  root._edgeCount
        active: root._active

        delegate: MapQuickItem {
            objectName:     root.splitHandleName
            coordinate:     root._midpoint(index)
            anchorPoint.x:  sourceItem.width / 2
            anchorPoint.y:  sourceItem.height / 2
            z:              Tarvelin.zOrderMapItems + 1

            sourceItem: Rectangle {
                width:          root.handleSize - 2
                height:         root.handleSize - 2
                radius:         width / 2
                color:          Qt.rgba(1, 1, 1, 0.55)
                border.color:   root.borderColor
                border.width:   1
                Rectangle { anchors.centerIn: parent; width: parent.width * 0.55; height: 2; color: root.borderColor }
                Rectangle { anchors.centerIn: parent; width: 2; height: parent.height * 0.55; color: root.borderColor }

                MouseArea {
                    anchors.fill:   parent
                    onClicked:      root.splitEdge(index)
                }
            }
        }

        onObjectAdded:      if (root.map) root.map.addMapItem(object)
        onObjectRemoved:    if (root.map) root.map.removeMapItem(object)
    }
}
