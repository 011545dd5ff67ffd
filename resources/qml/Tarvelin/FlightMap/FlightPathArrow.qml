import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The direction arrow of one leg of the flight path: in the middle of the leg, pointing the way
// the vehicle flies it. A leg of no length, or with an end not known yet, has none.
MapQuickItem {
    id: arrow

    property var    segment:    null    // FlightPathSegment
    property real   mapBearing: 0
    property color  color:      VyrColors.missionPath

    readonly property var  _from:  segment ? segment.coordinate1 : QtPositioning.coordinate()
    readonly property var  _to:    segment ? segment.coordinate2 : QtPositioning.coordinate()
    readonly property bool _valid: _from.isValid && _to.isValid && _from.distanceTo(_to) > 0.5
    readonly property real azimuth: _valid ? _from.azimuthTo(_to) : 0

    visible:        _valid
    coordinate:     _valid ? _from.atDistanceAndAzimuth(_from.distanceTo(_to) / 2, azimuth) : QtPositioning.coordinate()
    anchorPoint.x:  sourceItem.width / 2
    anchorPoint.y:  sourceItem.height / 2
    z:              Tarvelin.zOrderWaypointLines + 1

    sourceItem: Text {
        text:           "\u25b2"
        font.pixelSize: 20
        color:          arrow.color
        style:          Text.Outline
        styleColor:     "black"
        rotation:       arrow.azimuth - arrow.mapBearing
    }
}
