pragma Singleton

import QtQuick 2.15

// The fixed colours of the map overlays and the instrument faces, the same in every theme. The interface's own colours
// come from VyrPalette (module Tarvelin.Palette), which follows the theme and colour group.
QtObject {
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
    readonly property color orbit:              "#ffeb3b"
    readonly property color regionOfInterest:   "#f06292"
    readonly property color currentMissionItem: "#ffa500"
    readonly property color terrainUnknown:     "#f7b24a"
    readonly property color adsbLabel:          "#ffffff"
    readonly property color adsbLabelShadow:    "#000000"
    // The attitude instrument's face: sky, ground, horizon line and the aircraft symbol.
    readonly property color attitudeSky:        "#3d87c9"
    readonly property color attitudeGround:     "#8a5a2b"
    readonly property color attitudeHorizon:    "#ffffff"
    readonly property color attitudeAircraft:   "#ffa500"
}
