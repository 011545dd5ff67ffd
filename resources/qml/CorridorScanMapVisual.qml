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

    function _markerCoordinate(marker) {
        var centre = marker.mapToItem(root.map, marker.anchorPoint.x, marker.anchorPoint.y)
        return root.map.toCoordinate(centre, false)
    }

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

    MapVertexMenu {
        id:         lineVertexMenu
        shape:      root._polyline
        polygon:    false
    }

    Instantiator {
        model: root._lineEditable && root._polyline ? root._polyline.pathModel : null
        delegate: MapQuickItem {
            id:             vertexHandle
            objectName:     "lineVertexHandle"
            coordinate:     object.coordinate
            anchorPoint.x:  sourceItem.width / 2
            anchorPoint.y:  sourceItem.height / 2
            z:              Tarvelin.zOrderMapItems + 1
            sourceItem: Rectangle {
                width:          16
                height:         16
                radius:         8
                color:          "#be781c"
                border.color:   "white"
                MouseArea {
                    anchors.fill:   parent
                    drag.target:    vertexHandle
                    // Once dragged, the handle stays under the pointer; a click moves nothing.
                    drag.smoothed:  false
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    // A right click, or a long press, opens the vertex's menu.
                    onClicked:      if (mouse.button === Qt.RightButton) lineVertexMenu.popupFor(index)
                    onPressAndHold: lineVertexMenu.popupFor(index)
                    onReleased: {
                        if (!drag.active) {
                            return
                        }
                        root._polyline.adjustVertex(index, root._markerCoordinate(vertexHandle))
                        vertexHandle.coordinate = Qt.binding(function() { return object.coordinate })
                    }
                }
            }
        }
        onObjectAdded:      root.map.addMapItem(object)
        onObjectRemoved:    root.map.removeMapItem(object)
    }
}
