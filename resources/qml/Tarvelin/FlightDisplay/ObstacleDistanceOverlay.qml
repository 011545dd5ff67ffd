import QtQuick 2.15
import QtQuick.Controls 2.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The obstacles around the vehicle from its last OBSTACLE_DISTANCE: one arc per sector that
// sees something closer than the sensor's range, at its distance from the vehicle, with the
// space behind it out to the range shaded, red when near, orange half way and yellow far; a
// ring marks the range, labelled in metres. On the map
// (`map` set) the arcs lie at their true places around the vehicle, turned with its heading; on
// the video they are drawn around the picture's centre with the vehicle's front up. Shown while
// the fly view's "showObstacleDistanceOverlay" setting is on and the vehicle has reported;
// repainted every 200 ms. A report without a sector width draws nothing.
Item {
    id: overlay

    property var vehicle: null
    /// The map whose vehicle is drawn over; null: the video (vehicle-relative, front up).
    property var map: null

    readonly property var  _avoidance: vehicle ? vehicle.objectAvoidance : null
    readonly property var  _setting: Tarvelin.settingsManager.flyViewSettings.showObstacleDistanceOverlay
    readonly property bool _wanted: !!_avoidance && !!_setting && _setting.rawValue > 0 && _avoidance.available
    readonly property real _rangeMeters: _avoidance ? _avoidance.maxDistance / 100 : 0

    // Where the vehicle is in the item, how many pixels one metre takes and which way its front
    // points on the screen (degrees clockwise from up), as last painted.
    property point _centre: Qt.point(width / 2, height / 2)
    property real  _pixelsPerMeter: 0
    property real  _frontDegrees: 0
    /// The sectors drawn by the last paint.
    property int   drawnSectors: 0

    visible: _wanted && (!map || (!!vehicle && vehicle.coordinate.isValid))

    function _layout() {
        if (!map) {
            _centre = Qt.point(width / 2, height / 2)
            _pixelsPerMeter = _rangeMeters > 0 ? Math.min(width, height) * 0.4 / _rangeMeters : 0
            _frontDegrees = 0
            return
        }
        var coordinate = vehicle.coordinate
        var at = map.fromCoordinate(coordinate, false)
        // The scale along the parallel through the vehicle, over a stretch of 100 m.
        var east = map.fromCoordinate(coordinate.atDistanceAndAzimuth(100, 90), false)
        _centre = at
        _pixelsPerMeter = Math.sqrt(Math.pow(east.x - at.x, 2) + Math.pow(east.y - at.y, 2)) / 100
        var heading = vehicle.heading.rawValue
        _frontDegrees = (isNaN(heading) ? 0 : heading) - map.bearing
    }

    function _colour(share) {
        return share < 1 / 3 ? "#ff2020" : (share < 2 / 3 ? "#ff9900" : "#ffe000")
    }

    Timer {
        interval: 200
        repeat: true
        running: overlay.visible
        triggeredOnStart: true
        onTriggered: canvas.requestPaint()
    }

    Canvas {
        id: canvas
        objectName: "obstacleDistanceCanvas"
        anchors.fill: parent

        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var drawn = 0
            var avoidance = overlay._avoidance
            if (!overlay.visible || !avoidance || avoidance.increment <= 0 || avoidance.maxDistance <= 0) {
                overlay.drawnSectors = 0
                return
            }
            overlay._layout()
            var ppm = overlay._pixelsPerMeter
            var cx = overlay._centre.x
            var cy = overlay._centre.y
            var range = avoidance.maxDistance
            var increment = avoidance.increment
            var distances = avoidance.distances
            // The range ring.
            ctx.lineWidth = 1
            ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.6)
            ctx.beginPath()
            ctx.arc(cx, cy, range / 100 * ppm, 0, 2 * Math.PI)
            ctx.stroke()

            ctx.lineWidth = Math.max(3, ScreenTools.defaultFontPixelHeight / 4)
            ctx.lineCap = "butt"
            for (var i = 0; i < distances.length; i++) {
                var cm = distances[i]
                // 65535: no data; the range or more: nothing seen.
                if (cm < 0 || cm >= range || cm === 65535) {
                    continue
                }
                var middle = overlay._frontDegrees + avoidance.angleOffset + i * increment
                // Canvas angles run clockwise from the right; the screen's from up.
                var from = (middle - increment / 2 - 90) * Math.PI / 180
                var to = (middle + increment / 2 - 90) * Math.PI / 180
                // The space the obstacle blocks, out to the range, shaded; the obstacle's own
                // edge a bold arc.
                var colour = overlay._colour(cm / range)
                var near = Math.max(1, cm / 100 * ppm)
                var far = range / 100 * ppm
                ctx.globalAlpha = 0.3
                ctx.fillStyle = colour
                ctx.beginPath()
                ctx.arc(cx, cy, near, from, to, false)
                ctx.arc(cx, cy, far, to, from, true)
                ctx.closePath()
                ctx.fill()
                ctx.globalAlpha = 1
                ctx.strokeStyle = colour
                ctx.beginPath()
                ctx.arc(cx, cy, near, from, to)
                ctx.stroke()
                drawn++
            }
            overlay.drawnSectors = drawn
        }
    }

    Label {
        objectName: "obstacleRangeLabel"
        visible: overlay._pixelsPerMeter > 0 && !!overlay._avoidance && overlay._avoidance.increment > 0
        x: overlay._centre.x - width / 2
        // On the map above the ring; on the video under it, clear of the fly view's value panel
        // that lies over the top of a video filling the view.
        y: overlay.map ? overlay._centre.y - overlay._rangeMeters * overlay._pixelsPerMeter - height
                       : overlay._centre.y + overlay._rangeMeters * overlay._pixelsPerMeter
        text: qsTr("%1 m").arg(Number(overlay._rangeMeters).toLocaleString(Qt.locale(), "f", 1))
        color: "white"
        style: Text.Outline
        styleColor: "black"
        font.pointSize: ScreenTools.smallFontPointSize
    }
}
