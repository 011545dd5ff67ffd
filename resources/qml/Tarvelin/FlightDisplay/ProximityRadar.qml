import QtQuick 2.15
import QtQuick.Controls 2.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The proximity radar around the vehicle on the fly view's map, from its distance sensors
// (DISTANCE_SENSOR): one arc for each of the eight horizontal directions whose reading sees an
// obstacle, drawn to the map's scale at its distance from the vehicle, red when near, orange
// half way and yellow far (shares of the sensor's maximum distance), with the distance in metres
// beside it; a ring marks the maximum. A reading at or beyond the maximum sees nothing and draws
// nothing. The radar turns with the vehicle's heading and the map's bearing, and leaves the
// rectangle `keepClearOf` (an overlay of the view) clear: nothing is drawn there and a distance
// that would fall there is shown just below it. Shown once the vehicle has reported a distance
// sensor with a horizontal direction.
Item {
    id: radar

    property var vehicle: null
    property var map: null
    /// A rectangle of the item's parent the radar draws nothing under.
    property rect keepClearOf: Qt.rect(0, 0, 0, 0)

    readonly property var  _sensors: vehicle ? vehicle.distanceSensors : null
    /// The eight horizontal directions clockwise from the front, 45 degrees apart.
    readonly property var  _facts: _sensors ? [_sensors.rotationNone, _sensors.rotationYaw45, _sensors.rotationYaw90,
                                               _sensors.rotationYaw135, _sensors.rotationYaw180, _sensors.rotationYaw225,
                                               _sensors.rotationYaw270, _sensors.rotationYaw315] : []
    readonly property var  _readings: {
        var readings = []
        for (var i = 0; i < _facts.length; i++) {
            readings.push(_facts[i].rawValue)
        }
        return readings
    }
    readonly property real _maxDistance: _sensors ? _sensors.maxDistance.rawValue : NaN
    readonly property int  readingCount: {
        var count = 0
        for (var i = 0; i < _readings.length; i++) {
            if (!isNaN(_readings[i])) {
                count++
            }
        }
        return count
    }
    /// The directions whose reading sees an obstacle (closer than the maximum).
    readonly property int  obstacleCount: {
        var count = 0
        for (var i = 0; i < _readings.length; i++) {
            if (!isNaN(_share(i))) {
                count++
            }
        }
        return count
    }
    /// Distances shown are kept at least this far out, clear of the vehicle's icon.
    readonly property real iconRadius: ScreenTools.defaultFontPixelHeight * 1.5

    readonly property point centre: {
        // Read again when the map moves or turns.
        var unused = map ? [map.center, map.zoomLevel, map.bearing, map.width, map.height, x, y] : []
        if (!map || !vehicle || !vehicle.coordinate.isValid) {
            return Qt.point(width / 2, height / 2)
        }
        var at = map.fromCoordinate(vehicle.coordinate, false)
        return mapFromItem(map, at.x, at.y)
    }
    /// How many pixels one metre takes on the map at the vehicle, along its parallel.
    readonly property real pixelsPerMeter: {
        var unused = map ? [map.center, map.zoomLevel, map.bearing, map.width, map.height] : []
        if (!map || !vehicle || !vehicle.coordinate.isValid) {
            return 0
        }
        var coordinate = vehicle.coordinate
        var at = map.fromCoordinate(coordinate, false)
        var east = map.fromCoordinate(coordinate.atDistanceAndAzimuth(100, 90), false)
        var pixels = Math.sqrt(Math.pow(east.x - at.x, 2) + Math.pow(east.y - at.y, 2)) / 100
        return isNaN(pixels) ? 0 : pixels
    }
    readonly property real frontDegrees: {
        var heading = vehicle ? vehicle.heading.rawValue : 0
        return (isNaN(heading) ? 0 : heading) - (map ? map.bearing : 0)
    }
    /// keepClearOf in the radar's own coordinates.
    readonly property rect _clear: {
        var unused = [x, y]
        var origin = parent ? mapFromItem(parent, keepClearOf.x, keepClearOf.y) : Qt.point(keepClearOf.x, keepClearOf.y)
        return Qt.rect(origin.x, origin.y, keepClearOf.width, keepClearOf.height)
    }

    visible: !!_sensors && _sensors.telemetryAvailable && readingCount > 0 && (!map || vehicle.coordinate.isValid)

    /// The reading of a direction as a share of the maximum distance; NaN when the direction has
    /// no reading or sees nothing (at or beyond the maximum).
    function _share(index) {
        var reading = _readings[index]
        if (isNaN(reading) || reading < 0) {
            return NaN
        }
        if (!(_maxDistance > 0)) {
            return 1
        }
        return reading >= _maxDistance ? NaN : reading / _maxDistance
    }
    /// The radius in pixels of a distance in metres.
    function radiusOf(metres) {
        return metres * pixelsPerMeter
    }
    function _colour(share) {
        return share < 1 / 3 ? "#ff2020" : (share < 2 / 3 ? "#ff9900" : "#ffe000")
    }

    onCentreChanged: canvas.requestPaint()
    onPixelsPerMeterChanged: canvas.requestPaint()
    onFrontDegreesChanged: canvas.requestPaint()
    on_ReadingsChanged: canvas.requestPaint()
    on_MaxDistanceChanged: canvas.requestPaint()
    on_ClearChanged: canvas.requestPaint()
    onVisibleChanged: canvas.requestPaint()

    Canvas {
        id: canvas
        objectName: "proximityRadarCanvas"
        anchors.fill: parent

        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            if (!radar.visible) {
                return
            }
            var cx = radar.centre.x
            var cy = radar.centre.y
            if (radar._maxDistance > 0) {
                ctx.lineWidth = 1
                ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.5)
                ctx.beginPath()
                ctx.arc(cx, cy, radar.radiusOf(radar._maxDistance), 0, 2 * Math.PI)
                ctx.stroke()
            }
            ctx.lineWidth = Math.max(4, ScreenTools.defaultFontPixelHeight / 3)
            for (var i = 0; i < 8; i++) {
                var share = radar._share(i)
                if (isNaN(share)) {
                    continue
                }
                var middle = radar.frontDegrees + i * 45
                // Canvas angles run clockwise from the right; the screen's from up. A small
                // gap keeps neighbouring arcs apart.
                var from = (middle - 20 - 90) * Math.PI / 180
                var to = (middle + 20 - 90) * Math.PI / 180
                ctx.strokeStyle = radar._colour(share)
                ctx.beginPath()
                ctx.arc(cx, cy, radar.radiusOf(radar._readings[i]), from, to)
                ctx.stroke()
            }
            var clear = radar._clear
            if (clear.width > 0 && clear.height > 0) {
                ctx.clearRect(clear.x, clear.y, clear.width, clear.height)
            }
        }
    }

    // The distances, just outside their arcs (and the vehicle's icon), below the rectangle kept
    // clear where they would fall in it.
    Repeater {
        model: 8
        delegate: Label {
            objectName: "proximityReading" + index
            readonly property real _share: radar._share(index)
            readonly property real _angle: (radar.frontDegrees + index * 45) * Math.PI / 180
            readonly property real _radius: Math.max(radar.iconRadius, radar.radiusOf(isNaN(_share) ? 0 : radar._readings[index]))
                                            + ScreenTools.defaultFontPixelHeight
            readonly property real _x: radar.centre.x + Math.sin(_angle) * _radius - width / 2
            readonly property real _y: radar.centre.y - Math.cos(_angle) * _radius - height / 2
            readonly property rect _clear: radar._clear
            readonly property bool _inClear: _clear.width > 0 && _x + width > _clear.x && _x < _clear.x + _clear.width
                                             && _y + height > _clear.y && _y < _clear.y + _clear.height
            visible: radar.visible && !isNaN(_share)
            x: _x
            y: _inClear ? _clear.y + _clear.height : _y
            text: isNaN(_share) ? "" : qsTr("%1 m").arg(Number(radar._readings[index]).toLocaleString(Qt.locale(), "f", 1))
            color: "white"
            style: Text.Outline
            styleColor: "black"
            font.pointSize: ScreenTools.smallFontPointSize
        }
    }
}
