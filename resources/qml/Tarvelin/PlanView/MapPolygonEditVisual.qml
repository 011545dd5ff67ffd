import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.FlightMap 1.0

// An editable polygon on the plan map (a fence polygon): the outline in its colour and, while
// the layer is edited and the polygon is the one chosen for editing, the shared shape handles:
// vertices dragged (their menu edits a position or takes the vertex out), edges split, the
// whole polygon moved by its centre.
MapItemGroup {
    id: root

    property var    mapPolygon:     null    // VyrMapPolygon
    property var    map:            null
    property color  borderColor:    VyrColors.fenceInclusion
    property bool   interactive:    false   // the layer of the polygon is the one edited

    VyrMapPolygonItem {
        objectName:     "fencePolygon"
        path:           root.mapPolygon ? root.mapPolygon.path : []
        color:          Qt.rgba(root.borderColor.r, root.borderColor.g, root.borderColor.b, 0.15)
        border.color:   root.borderColor
        border.width:   3
        z:              Tarvelin.zOrderMapItems
    }

    // The vertex, split and move handles while the layer is edited and the polygon is the one
    // chosen for editing.
    MapShapeHandles {
        shape:              root.mapPolygon
        map:                root.map
        editing:            root.interactive && !!root.mapPolygon && root.mapPolygon.interactive
        keepClockwise:      true
        handleSize:         18
        borderColor:        root.borderColor
        vertexHandleName:   "fenceVertexHandle"
        splitHandleName:    "fenceSplitHandle"
        centerHandleName:   "fenceCenterHandle"
    }
}
