import QtQuick 2.15
import QtLocation 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.FlightMap 1.0
import Tarvelin.Palette 1.0

// One leg of the mission path; red while the leg runs into the terrain, orange while no terrain
// heights could be had for it (a collision is then neither seen nor ruled out).
VyrMapPolylineItem {
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }
    property var segment: null

    readonly property bool collision: !!segment && segment.terrainCollision
    readonly property bool terrainUnknown: !!segment && segment.terrainUnknown && !collision

    // A leg with an end not known yet (an item still being laid out) is not drawn.
    path: segment && segment.coordinate1.isValid && segment.coordinate2.isValid ? [segment.coordinate1, segment.coordinate2] : []
    line.width: 4
    line.color: collision ? vyrPal.colorRed : terrainUnknown ? vyrPal.colorOrange : VyrColors.missionPath
    z: Tarvelin.zOrderWaypointLines
}
