import QtQuick 2.15
import QtQuick.Shapes 1.15

// Draws a map line or shape with Qt Quick Shapes when the scene graph is the software renderer,
// which draws none of the map's own line, polygon and circle items (they are made of geometry
// nodes only the OpenGL scene graph draws). Map items take no child items: the layer is held by
// the map item and placed on the map beside it, covering the whole map, and follows the map's
// position, zoom, bearing and tilt.
Shape {
    id: layer

    property Item   mapItem:     null           // the MapPolyline, MapPolygon or MapCircle it draws for
    property var    coordinates: []             // QGeoCoordinates along the line or outline
    property bool   closed:      false
    property color  strokeColor: "transparent"
    property real   strokeWidth: 1
    property color  fillColor:   "transparent"

    // The map the item has been added to: its parent, or the parent of the item group or item
    // view that holds it. Nothing is drawn before that.
    readonly property var _map: _mapAndTop[0]
    // The map's child that holds the item (the item itself, or its group or view): its stacking
    // order on the map is the layer's.
    readonly property var _top: _mapAndTop[1]
    readonly property var _mapAndTop: {
        var top = mapItem
        var item = mapItem ? mapItem.parent : null
        while (item && typeof item.fromCoordinate !== "function") {
            top = item
            item = item.parent
        }
        return item ? [item, top] : [null, null]
    }
    readonly property bool _software: GraphicsInfo.api === GraphicsInfo.Software

    // Beside the item (in its group or view, or on the map), so that it stacks as the item does.
    parent:  _map && mapItem ? mapItem.parent : null
    visible: _software && !!_map && !!mapItem && mapItem.visible && !!coordinates && coordinates.length > 1
    opacity: mapItem ? mapItem.opacity : 1
    z:       mapItem ? mapItem.z : 0
    // Map coordinates: the origin of the map in the parent's coordinates.
    x: _map && parent ? -_offsetOf(parent).x : 0
    y: _map && parent ? -_offsetOf(parent).y : 0

    function _offsetOf(item) {
        var dx = 0, dy = 0
        for (var it = item; it && it !== _map; it = it.parent) {
            dx += it.x
            dy += it.y
        }
        return Qt.point(dx, dy)
    }
    width:  _map ? _map.width : 0
    height: _map ? _map.height : 0

    // Window points of the coordinates; recomputed whenever the map view changes.
    readonly property var _points: {
        if (!visible || !_map || !coordinates) {
            return []
        }
        // Dependencies of the projection.
        var unused = [_map.center, _map.zoomLevel, _map.bearing, _map.tilt, _map.width, _map.height, _map.fieldOfView]
        var points = []
        for (var i = 0; i < coordinates.length; i++) {
            var point = _map.fromCoordinate(coordinates[i], false)
            if (isNaN(point.x) || isNaN(point.y)) {
                continue
            }
            points.push(point)
        }
        if (closed && points.length > 2) {
            points.push(points[0])
        }
        return points
    }

    ShapePath {
        strokeColor: layer.strokeColor
        strokeWidth: layer.strokeWidth
        fillColor:   layer.closed ? layer.fillColor : "transparent"
        capStyle:    ShapePath.RoundCap
        joinStyle:   ShapePath.RoundJoin
        PathPolyline { path: layer._points }
    }
}
