import QtQuick 2.15
import QtQml 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.FlightMap 1.0

// The map items of a corridor scan: the shared transect visuals with the corridor outline
// fixed (it follows the line), and the centre line, editable while the item is current.
MapItemGroup {
    id: root

    property var    missionItem:    null    // CorridorScanComplexItem
    property var    map:            null    // the Map the group is shown on
    property bool   interactive:    true    // plan view (false in the fly view)

    signal clicked(int sequenceNumber)

    readonly property var   _polyline:  missionItem ? missionItem.corridorPolyline : null
    readonly property bool  _current:   missionItem ? missionItem.isCurrentItem : false
    readonly property bool  _lineEditable: _current && interactive && !!map

    TransectStyleMapVisuals {
        objectName:         "transectVisuals"
        missionItem:        root.missionItem
        map:                root.map
        interactive:        root.interactive
        polygonInteractive: false
        onClicked:          root.clicked(sequenceNumber)
    }

    VyrMapPolylineItem {
        objectName:     "corridorLine"
        visible:        root._current
        line.width:     3
        line.color:     "#be781c"
        path:           root._polyline && root._current ? root._polyline.path : []
    }

    // The line's vertex, split and move handles while the item is current.
    MapShapeHandles {
        shape:              root._polyline
        map:                root.map
        editing:            root._lineEditable
        polyline:           true
        handleColor:        "#be781c"
        borderColor:        "white"
        vertexHandleName:   "lineVertexHandle"
        splitHandleName:    "lineSplitHandle"
        centerHandleName:   "lineCenterHandle"
    }
}
