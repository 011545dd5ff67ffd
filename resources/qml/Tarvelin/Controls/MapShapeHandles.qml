import QtQuick 2.15
import QtQml 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0

// The editing handles of a polygon or polyline on the plan map, the same for every shape the
// plan edits (survey and structure outlines, corridor lines, fence polygons): a drag handle on
// every vertex (its menu from a right click or a long press), a split handle in the middle of
// every edge (a click adds a vertex there) and a move handle that drags the whole shape by its
// centre. The handles are map items of their own, on the map only while `editing`.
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
    property string centerHandleName:   "centerHandle"

    readonly property bool _active: editing && !!shape && !!map
    // Where a dragged vertex may go: the map's `handleArea` where it has one (the part no panel
    // covers), else the whole map; the handle's middle stays half a handle inside it.
    readonly property rect _dropArea: {
        if (!map) {
            return Qt.rect(0, 0, 0, 0)
        }
        var area = map.handleArea !== undefined ? map.handleArea : Qt.rect(0, 0, map.width, map.height)
        var inset = Math.min(handleSize / 2, area.width / 2, area.height / 2)
        return Qt.rect(area.x + inset, area.y + inset, area.width - inset * 2, area.height - inset * 2)
    }
    readonly property var  _path:   _active ? shape.path : []
    readonly property int  _edgeCount: polyline ? Math.max(_path.length - 1, 0) : (_path.length >= 3 ? _path.length : 0)

    // The point the move handle stands for: the polygon's own centre, the mean of a line's
    // vertices.
    readonly property var _center: {
        if (!_active) {
            return QtPositioning.coordinate()
        }
        if (!polyline) {
            return shape.center
        }
        var path = _path
        if (path.length < 2) {
            return QtPositioning.coordinate()
        }
        var lat = 0, lon = 0
        for (var i = 0; i < path.length; i++) {
            lat += path[i].latitude
            lon += path[i].longitude
        }
        return QtPositioning.coordinate(lat / path.length, lon / path.length)
    }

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

    function _verifyClockwise() {
        if (shape) {
            shape.verifyClockwiseWinding()
        }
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

    /// Moves the whole shape so that its centre comes to `coordinate`.
    function moveCenterTo(coordinate) {
        var from = _center
        if (!shape || !from.isValid || !coordinate.isValid) {
            return
        }
        if (!polyline) {
            // One move of every vertex, announced once.
            shape.centerDrag = true
            shape.center = coordinate
            shape.centerDrag = false
            return
        }
        var distance = from.distanceTo(coordinate)
        var azimuth = from.azimuthTo(coordinate)
        var path = shape.path
        for (var i = 0; i < path.length; i++) {
            shape.adjustVertex(i, path[i].atDistanceAndAzimuth(distance, azimuth))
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
                    // The handle's anchor (its middle) within the drop area; the handle is placed
                    // in the map's coordinates.
                    drag.minimumX:  root._dropArea.x - vertexHandle.anchorPoint.x
                    drag.maximumX:  root._dropArea.x + root._dropArea.width - vertexHandle.anchorPoint.x
                    drag.minimumY:  root._dropArea.y - vertexHandle.anchorPoint.y
                    drag.maximumY:  root._dropArea.y + root._dropArea.height - vertexHandle.anchorPoint.y
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked:      if (mouse.button === Qt.RightButton) vertexMenu.popupFor(index)
                    onPressAndHold: vertexMenu.popupFor(index)
                    onReleased: {
                        if (!drag.active) {
                            return
                        }
                        root.shape.adjustVertex(index, root._dropCoordinate(vertexHandle))
                        vertexHandle.coordinate = Qt.binding(function() { return object ? object.coordinate : QtPositioning.coordinate() })
                        if (root.keepClockwise) {
                            // A turned polygon rebuilds the handles: after the release is handled.
                            Qt.callLater(root._verifyClockwise)
                        }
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
                    // After the click is handled: the split rebuilds these handles, this one with
                    // them, and a handle taken away under the pointer leaves the map's own mouse
                    // handling waiting for a release that never comes.
                    onClicked:      Qt.callLater(root.splitEdge, index)
                }
            }
        }

        onObjectAdded:      if (root.map) root.map.addMapItem(object)
        onObjectRemoved:    if (root.map) root.map.removeMapItem(object)
    }

    // The move handle: dropped elsewhere, it takes the whole shape with it. A line's handle
    // stands below its centre, clear of the split handle of a two-vertex line's middle.
    Instantiator {
        model:  root._active && root._center.isValid ? 1 : 0
        active: root._active

        delegate: MapQuickItem {
            id:             centerHandle
            objectName:     root.centerHandleName
            visible:        root._active
            coordinate:     root._center
            anchorPoint.x:  sourceItem.width / 2
            anchorPoint.y:  root.polyline ? -root.handleSize : sourceItem.height / 2
            z:              Tarvelin.zOrderMapItems + 2

            sourceItem: Rectangle {
                width:          root.handleSize + 6
                height:         root.handleSize + 6
                radius:         4
                color:          root.handleColor
                border.color:   root.borderColor
                border.width:   2
                // Arrows to all four sides.
                Rectangle { anchors.centerIn: parent; width: parent.width * 0.7; height: 2; color: root.borderColor }
                Rectangle { anchors.centerIn: parent; width: 2; height: parent.height * 0.7; color: root.borderColor }
                Rectangle { anchors.centerIn: parent; width: 6; height: 6; radius: 3; color: root.borderColor }

                MouseArea {
                    anchors.fill:   parent
                    drag.target:    centerHandle
                    drag.smoothed:  false
                    // The map does not take the drag over as a pan.
                    preventStealing: true
                    onReleased: {
                        if (!drag.active) {
                            return
                        }
                        var target = root._dropCoordinate(centerHandle)
                        centerHandle.coordinate = Qt.binding(function() { return root._center })
                        // After the release is handled, as the split is.
                        Qt.callLater(root.moveCenterTo, target)
                    }
                }
            }
        }

        onObjectAdded:      if (root.map) root.map.addMapItem(object)
        onObjectRemoved:    if (root.map) root.map.removeMapItem(object)
    }
}
