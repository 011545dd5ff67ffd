pragma Singleton

import QtQuick 2.15

// The colours of the interface (dark scheme) and of the map overlays.
QtObject {
    readonly property color window:             "#222222"
    readonly property color windowShade:        "#333333"
    readonly property color windowShadeDark:    "#1a1a1a"
    readonly property color text:               "#ffffff"
    readonly property color textDisabled:       "#888888"
    readonly property color button:             "#444444"
    readonly property color buttonHighlight:    "#ffa500"
    readonly property color toolbarBackground:  "#2b2b2b"
    readonly property color colorGreen:         "#27bf89"
    readonly property color colorOrange:        "#f7b24a"
    readonly property color colorRed:           "#e1544c"
    readonly property color colorGrey:          "#8b90a0"
    readonly property color warningText:        "#f85761"

    // Map overlays
    readonly property color mapVehicle:         "#ff1a1a"
    readonly property color mapVehicleOutline:  "#ffffff"
    readonly property color missionPath:        "#00e5ff"
    readonly property color missionItem:        "#00a0b4"
    readonly property color homeIndicator:      "#2e7d32"
    readonly property color trajectory:         "#ff00ff"
    readonly property color fenceInclusion:     "#43a047"
    readonly property color fenceExclusion:     "#e53935"
    readonly property color rallyPoint:         "#ab47bc"
    readonly property color gcsPosition:        "#1e88e5"
    readonly property color gotoLocation:       "#ffeb3b"
    readonly property color surveyPolygonInterior: "#4caf50"
    readonly property color surveyPolygonTerrainCollision: "#e53935"
}
