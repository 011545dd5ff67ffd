import QtQuick 2.15
import QtQuick.Controls 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// One rally point on the plan map: a marker labelled "R", checked while it is the current point
// of the rally layer; clicking selects it, and the current point is dragged while the layer is
// being edited.
MapQuickItem {
    id: root
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    property var    rallyPoint:     null
    property var    controller:     null    // RallyPointController
    property var    map:            null
    property bool   interactive:    false   // the rally layer is the one being edited

    readonly property bool _current: !!controller && controller.currentRallyPoint === rallyPoint

    coordinate:     rallyPoint ? rallyPoint.coordinate : QtPositioning.coordinate()
    anchorPoint.x:  sourceItem.width / 2
    anchorPoint.y:  sourceItem.height / 2
    z:              Tarvelin.zOrderMapItems + 1

    sourceItem: Rectangle {
        width:          24
        height:         24
        radius:         12
        color:          root._current && root.interactive ? vyrPal.buttonHighlight : VyrColors.rallyPoint
        border.color:   "white"
        border.width:   root._current && root.interactive ? 3 : 1

        Label {
            anchors.centerIn:   parent
            color:              "white"
            font.bold:          true
            text:               qsTranslate("RallyPointMapVisual", "R", "rally point map item label")
        }

        MouseArea {
            anchors.fill:   parent
            enabled:        root.interactive
            drag.target:    root._current ? root : null
            drag.smoothed: false
            onClicked:      root.controller.currentRallyPoint = root.rallyPoint
            // A finished drag moves the point to where the marker was dropped.
            drag.onActiveChanged: {
                if (drag.active) {
                    return
                }
                var centre = root.mapToItem(root.map, root.anchorPoint.x, root.anchorPoint.y)
                root.rallyPoint.coordinate = root.map.toCoordinate(centre, false)
                root.coordinate = Qt.binding(function() { return root.rallyPoint ? root.rallyPoint.coordinate : QtPositioning.coordinate() })
            }
        }
    }
}
