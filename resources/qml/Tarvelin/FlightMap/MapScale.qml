import QtQuick 2.15
import QtQuick.Controls 2.15
import QtLocation 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// A scale bar for a map: a round length (1, 2 or 5 times a power of ten, in the distance units
// of the settings) drawn as long as it is at the map's centre, at most maxBarWidth pixels.
Item {
    id: root

    property var  map: null
    property real maxBarWidth: 160

    readonly property var    _units:       Tarvelin.unitsConversion
    readonly property string _unitsString: _units.appSettingsHorizontalDistanceUnitsString
    // Metres per pixel along the map's horizontal centre line, updated as the map moves.
    readonly property real metersPerPixel: {
        if (!map || map.width <= 0 || map.height <= 0) {
            return 0
        }
        // Read so that the value follows every change of the view.
        var zoom = map.zoomLevel
        var center = map.center
        var y = map.height / 2
        var left = map.toCoordinate(Qt.point(map.width / 2 - 50, y), false)
        var right = map.toCoordinate(Qt.point(map.width / 2 + 50, y), false)
        return left.isValid && right.isValid ? left.distanceTo(right) / 100 : 0
    }
    readonly property real _unitsPerMeter: Number(_units.metersToAppSettingsHorizontalDistanceUnits(1))
    // The round length shown, in the settings' units, and its width in pixels.
    readonly property real length: {
        var maxLength = metersPerPixel * maxBarWidth * _unitsPerMeter
        if (!(maxLength > 0)) {
            return 0
        }
        var power = Math.pow(10, Math.floor(Math.log(maxLength) / Math.LN10))
        var steps = [5, 2, 1]
        for (var i = 0; i < steps.length; i++) {
            if (steps[i] * power <= maxLength) {
                return steps[i] * power
            }
        }
        return power
    }
    readonly property real barWidth: length > 0 ? length / _unitsPerMeter / metersPerPixel : 0
    readonly property string text: {
        if (length <= 0) {
            return ""
        }
        if (_unitsString === "m" && length >= 1000) {
            return qsTr("%1 km").arg(length / 1000)
        }
        return length + " " + _unitsString
    }

    // Light text over satellite imagery (and over the plain dark ground of a map without
    // tiles), dark text over street and terrain maps.
    readonly property bool darkMap: {
        if (!map || map.usingTiles === false || !map.activeMapType) {
            return true
        }
        var style = map.activeMapType.style
        return style === MapType.SatelliteMapDay || style === MapType.SatelliteMapNight || style === MapType.HybridMap
    }
    VyrMapPalette { id: mapPal; lightColors: root.darkMap }

    implicitWidth:  maxBarWidth
    implicitHeight: label.implicitHeight + 6
    visible:        length > 0

    Label {
        id: label
        objectName: "mapScaleText"
        x: 0
        text: root.text
        color: mapPal.text
        style: Text.Outline
        styleColor: mapPal.textOutline
    }
    Rectangle {
        objectName: "mapScaleBar"
        x: 0
        anchors.top: label.bottom
        width: root.barWidth
        height: 4
        color: mapPal.text
        border.color: mapPal.textOutline
        border.width: 1
    }
}
