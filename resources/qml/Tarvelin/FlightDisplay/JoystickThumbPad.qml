import QtQuick 2.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// One on-screen stick: a round pad whose thumb is dragged with the mouse or a finger. The axes
// run from -1 to 1 (right and up positive). On release the thumb springs back to the middle
// across, and up and down too when yAxisReCenter is set; otherwise it stays at its height.
Rectangle {
    id: pad

    /// Where the thumb sits while the pad is not held and not re-centred along y (-1 .. 1).
    property real yAxisRest: 0
    property bool yAxisReCenter: true

    readonly property real xAxis: _x
    readonly property real yAxis: _y
    readonly property bool held: dragArea.pressed

    property real _x: 0
    property real _y: yAxisRest
    readonly property real _radius: width / 2

    function _moveTo(px, py) {
        var dx = (px - _radius) / _radius
        var dy = -(py - _radius) / _radius
        _x = Math.max(-1, Math.min(1, dx))
        _y = Math.max(-1, Math.min(1, dy))
    }

    /// Puts the thumb back where it rests.
    function reset() {
        _x = 0
        _y = yAxisReCenter ? 0 : yAxisRest
    }

    /// While set, a change of yAxisReCenter leaves the thumb's height alone (a throttle in flight
    /// does not drop to the bottom because a setting changed).
    property bool keepHeightOnReCenterChange: false

    // A change of the way it rests puts the thumb where it now rests, unless it is held: at the
    // middle, or at the rest height (the throttle at the bottom) once it no longer re-centres.
    onYAxisReCenterChanged: {
        if (!held && !keepHeightOnReCenterChange) {
            _y = yAxisReCenter ? 0 : yAxisRest
        }
    }

    width: ScreenTools.defaultFontPixelHeight * 8
    height: width
    radius: width / 2
    color: Qt.rgba(0, 0, 0, 0.35)
    border.color: Tarvelin.globalPalette.text
    border.width: 1

    // The cross through the middle.
    Rectangle { anchors.centerIn: parent; width: parent.width * 0.9; height: 1; color: parent.border.color; opacity: 0.5 }
    Rectangle { anchors.centerIn: parent; width: 1; height: parent.height * 0.9; color: parent.border.color; opacity: 0.5 }

    Rectangle {
        id: thumb
        objectName: "thumb"
        width: pad.width / 3
        height: width
        radius: width / 2
        color: Tarvelin.globalPalette.buttonHighlight
        opacity: 0.9
        x: pad._radius + pad._x * pad._radius - width / 2
        y: pad._radius - pad._y * pad._radius - height / 2
    }

    MouseArea {
        id: dragArea
        anchors.fill: parent
        preventStealing: true
        onPressed: pad._moveTo(mouse.x, mouse.y)
        onPositionChanged: if (pressed) pad._moveTo(mouse.x, mouse.y)
        onReleased: {
            pad._x = 0
            if (pad.yAxisReCenter) {
                pad._y = 0
            }
        }
        onCanceled: {
            pad._x = 0
            if (pad.yAxisReCenter) {
                pad._y = 0
            }
        }
    }
}
