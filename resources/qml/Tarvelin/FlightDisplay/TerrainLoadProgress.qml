import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// How far the vehicle has loaded its terrain data, from its TERRAIN_REPORT: a progress bar of
// the blocks loaded out of those loaded and still pending, shown while blocks are pending. When
// the ground station has no terrain heights to give (offline, failed tile requests) the load
// cannot go on: the notice says so in words instead of a bar that never moves, and goes after
// a while; it comes back with the bar once blocks are sent again.
Rectangle {
    id: root

    property var vehicle: null
    /// How long the notice that terrain data is unavailable stays.
    property int unavailableShownMSecs: 15000

    readonly property var  _terrain: vehicle ? vehicle.terrain : null
    readonly property real blocksPending: _terrain ? Math.max(0, _terrain.blocksPending.rawValue) : 0
    readonly property real blocksLoaded: _terrain ? Math.max(0, _terrain.blocksLoaded.rawValue) : 0
    readonly property real progress: blocksPending + blocksLoaded > 0 ? blocksLoaded / (blocksPending + blocksLoaded) : 0
    readonly property bool unavailable: !!_terrain && _terrain.dataUnavailable
    property bool _unavailableShown: false

    onUnavailableChanged: {
        _unavailableShown = unavailable
        if (unavailable) {
            unavailableTimer.restart()
        } else {
            unavailableTimer.stop()
        }
    }
    Timer {
        id: unavailableTimer
        interval: root.unavailableShownMSecs
        onTriggered: root._unavailableShown = false
    }

    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    visible: blocksPending > 0 && (!unavailable || _unavailableShown)
    color: Qt.rgba(vyrPal.window.r, vyrPal.window.g, vyrPal.window.b, 0.85)
    radius: 4
    width: layout.implicitWidth + 2 * ScreenTools.margins
    height: layout.implicitHeight + ScreenTools.margins

    ColumnLayout {
        id: layout
        anchors.centerIn: parent
        spacing: 2

        Label {
            objectName: "terrainLoadLabel"
            Layout.alignment: Qt.AlignHCenter
            text: root.unavailable ? qsTr("Terrain Load failed: no terrain data available (%1 of %2 blocks)")
                                         .arg(root.blocksLoaded).arg(root.blocksLoaded + root.blocksPending)
                                   : qsTr("Terrain Load: %1 of %2 blocks").arg(root.blocksLoaded).arg(root.blocksLoaded + root.blocksPending)
            color: root.unavailable ? vyrPal.warningText : vyrPal.text
        }
        ProgressBar {
            objectName: "terrainLoadProgressBar"
            visible: !root.unavailable
            Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 30
            from: 0
            to: 1
            value: root.progress
        }
    }
}
