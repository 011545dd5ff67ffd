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
    readonly property string mapTypeName: {
        var settings = Tarvelin.settingsManager.flightMapSettings
        return settings.mapProvider.rawValue + " " + settings.mapType.rawValue
    }

    plugin: Plugin { preferred: ["Tarvelin", "itemsoverlay"] }
    color: "#3a4a3e"
    copyrightsVisible: usingTiles
    zoomLevel: Tarvelin.flightMapZoom
    center: Tarvelin.flightMapPosition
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

    onMapTypeNameChanged: _selectMapType()
    onSupportedMapTypesChanged: _selectMapType()
    Component.onCompleted: _selectMapType()

    // The last view is kept for the next start.
    onZoomLevelChanged: Tarvelin.flightMapZoom = zoomLevel
    onCenterChanged: Tarvelin.flightMapPosition = center
}
