import QtQuick 2.15
import QtQuick.Controls 2.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The proximity radar around the vehicle on the fly view's map, from its distance sensors
// (DISTANCE_SENSOR): one arc for each of the eight horizontal directions that has a reading,
// drawn at its share of the sensor's maximum distance between the vehicle's icon and a ring of
// fixed size, red when
// near, orange half way and yellow far, with the distance in metres beside it. The radar turns
// with the vehicle's heading and the map's bearing. Shown once the vehicle has reported a
// distance sensor with a horizontal direction.
Item {
    id: radar

    property var vehicle: null
    property var map: null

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
    /// The ring's radius in pixels: the sensor's maximum distance. Distances start outside the
    /// vehicle's icon, at innerRadius.
    readonly property real ringRadius: ScreenTools.defaultFontPixelHeight * 6
    readonly property real innerRadius: ScreenTools.defaultFontPixelHeight * 2
    /// The radius in pixels of a share of the maximum distance.
    function radiusOf(share) {
        return innerRadius + share * (ringRadius - innerRadius)
    }

    readonly property point centre: {
        // Read again when the map moves or turns.
        var unused = map ? [map.center, map.zoomLevel, map.bearing, map.width, map.height] : []
        return map && vehicle && vehicle.coordinate.isValid ? map.fromCoordinate(vehicle.coordinate, false) : Qt.point(width / 2, height / 2)
    }
    readonly property real frontDegrees: {
        var heading = vehicle ? vehicle.heading.rawValue : 0
        return (isNaN(heading) ? 0 : heading) - (map ? map.bearing : 0)
    }

    visible: !!_sensors && _sensors.telemetryAvailable && readingCount > 0 && (!map || vehicle.coordinate.isValid)

    function _share(index) {
        var reading = _readings[index]
        if (isNaN(reading)) {
            return NaN
        }
        return _maxDistance > 0 ? Math.min(1, Math.max(0, reading / _maxDistance)) : 1
    }
    function _colour(share) {
        return share < 1 / 3 ? "#ff2020" : (share < 2 / 3 ? "#ff9900" : "#ffe000")
    }

    onCentreChanged: canvas.requestPaint()
    onFrontDegreesChanged: canvas.requestPaint()
    on_ReadingsChanged: canvas.requestPaint()
    on_MaxDistanceChanged: canvas.requestPaint()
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
            ctx.lineWidth = 1
            ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.5)
            ctx.beginPath()
            ctx.arc(cx, cy, radar.ringRadius, 0, 2 * Math.PI)
            ctx.stroke()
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
                ctx.arc(cx, cy, radar.radiusOf(share), from, to)
                ctx.stroke()
            }
        }
    }

    // The distances, just outside their arcs.
    Repeater {
        model: 8
        delegate: Label {
            objectName: "proximityReading" + index
            readonly property real _share: radar._share(index)
            readonly property real _angle: (radar.frontDegrees + index * 45) * Math.PI / 180
            readonly property real _radius: radar.radiusOf(isNaN(_share) ? 0 : _share) + ScreenTools.defaultFontPixelHeight
            visible: radar.visible && !isNaN(_share)
            x: radar.centre.x + Math.sin(_angle) * _radius - width / 2
            y: radar.centre.y - Math.cos(_angle) * _radius - height / 2
            text: isNaN(_share) ? "" : qsTr("%1 m").arg(Number(radar._readings[index]).toLocaleString(Qt.locale(), "f", 1))
            color: "white"
            style: Text.Outline
            styleColor: "black"
            font.pointSize: ScreenTools.smallFontPointSize
        }
    }
}
