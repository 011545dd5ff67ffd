import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The map of the fly view. Tiles come from the application's own geo-service plugin (key
// "vyr-maps", provider name "Tarvelin": the tile cache first, then the provider chosen in the
// settings). Where that plugin is not part of the program, the map falls back to Qt's item
// overlay, which draws the map items on a plain background.
Map {
    id: map

    readonly property bool usingTiles: plugin.name === "Tarvelin"
    // Whether this map's position is the one kept for the next start and handed to the other
    // views (the fly view's map). Any other map only takes it, when it calls takeSharedPosition().
    property bool storesPosition: true
    property bool _positionTaken: false
    readonly property string mapTypeName: {
        var settings = Tarvelin.settingsManager.flightMapSettings
        return settings.mapProvider.rawValue + " " + settings.mapType.rawValue
    }

    plugin: Plugin { preferred: ["Tarvelin", "itemsoverlay"] }
    color: "#3a4a3e"
    copyrightsVisible: usingTiles
    gesture.enabled: true
    gesture.acceptedGestures: MapGestureArea.PinchGesture | MapGestureArea.PanGesture | MapGestureArea.FlickGesture

    function _selectMapType() {
        for (var i = 0; i < supportedMapTypes.length; i++) {
            if (supportedMapTypes[i].name === mapTypeName) {
                activeMapType = supportedMapTypes[i]
                return
            }
        }
    }

    // One notch of a mouse wheel is one zoom level, about the point under the mouse; a
    // touchpad's finer steps zoom by their share of a notch.
    function zoomAbout(point, levels) {
        var coordinate = toCoordinate(point, false)
        zoomLevel = Math.max(minimumZoomLevel, Math.min(maximumZoomLevel, zoomLevel + levels))
        if (coordinate.isValid) {
            alignCoordinateToPoint(coordinate, point)
        }
    }

    MouseArea {
        objectName: "mapWheelArea"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: map.zoomAbout(Qt.point(wheel.x, wheel.y), wheel.angleDelta.y / 120)
    }

    // Moves this map to the position the fly view's map shows (or showed at the last start).
    function takeSharedPosition() {
        zoomLevel = Tarvelin.flightMapZoom
        center = Tarvelin.flightMapPosition
        _positionTaken = true
    }

    onMapTypeNameChanged: _selectMapType()
    onSupportedMapTypesChanged: _selectMapType()
    Component.onCompleted: {
        takeSharedPosition()
        _selectMapType()
    }

    // The last view is kept for the next start.
    onZoomLevelChanged: if (storesPosition && _positionTaken) Tarvelin.flightMapZoom = zoomLevel
    onCenterChanged: if (storesPosition && _positionTaken) Tarvelin.flightMapPosition = center
}
