import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.FlightMap 1.0

// An editable polygon on the plan map (a fence polygon): the outline in its colour and, while
// the layer is edited and the polygon is the one chosen for editing, a handle on every vertex;
// dropping a handle moves that vertex; its menu edits its position or takes it out.
MapItemGroup {
    id: root

    property var    mapPolygon:     null    // VyrMapPolygon
    property var    map:            null
    property color  borderColor:    VyrColors.fenceInclusion
    property bool   interactive:    false   // the layer of the polygon is the one edited

    MapVertexMenu {
        id:             vertexMenu
        shape:          root.mapPolygon
        polygon:        true
        keepClockwise:  true
    }

    VyrMapPolygonItem {
        objectName:     "fencePolygon"
        path:           root.mapPolygon ? root.mapPolygon.path : []
        color:          Qt.rgba(root.borderColor.r, root.borderColor.g, root.borderColor.b, 0.15)
        border.color:   root.borderColor
        border.width:   3
        z:              Tarvelin.zOrderMapItems
    }

    Component {
        id: vertexHandleComponent

        MapQuickItem {
            id: handle

            property int vertexIndex: -1

            function _vertex() {
                return root.mapPolygon && vertexIndex < root.mapPolygon.path.length ? root.mapPolygon.path[vertexIndex]
                                                                                   : QtPositioning.coordinate()
            }

            coordinate:     _vertex()
            anchorPoint.x:  sourceItem.width / 2
            anchorPoint.y:  sourceItem.height / 2
            z:              Tarvelin.zOrderMapItems + 2

            sourceItem: Rectangle {
                objectName: "fenceVertexHandle"
                width:          18
                height:         18
                radius:         9
                color:          "white"
                border.color:   root.borderColor
                border.width:   2

                MouseArea {
                    anchors.fill:   parent
                    drag.target:    handle
                    drag.smoothed: false
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    // A right click, or a long press, opens the vertex's menu: its position
                    // typed by hand, or the vertex taken out (a polygon keeps three).
                    onClicked: if (mouse.button === Qt.RightButton) vertexMenu.popupFor(handle.vertexIndex)
                    onPressAndHold: vertexMenu.popupFor(handle.vertexIndex)
                    drag.onActiveChanged: {
                        if (drag.active) {
                            return
                        }
                        var centre = handle.mapToItem(root.map, handle.anchorPoint.x, handle.anchorPoint.y)
                        root.mapPolygon.adjustVertex(handle.vertexIndex, root.map.toCoordinate(centre, false))
                        root.mapPolygon.verifyClockwiseWinding()
                        handle.coordinate = Qt.binding(handle._vertex)
                    }
                }
            }
        }
    }

    // The handles live on the map itself: one per vertex, rebuilt when the vertex count changes.
    Instantiator {
        model: root.interactive && root.mapPolygon && root.mapPolygon.interactive && root.map ? root.mapPolygon.count : 0
        delegate: QtObject {
            property var handle: null
            Component.onCompleted: {
                handle = vertexHandleComponent.createObject(root.map, { vertexIndex: index })
                root.map.addMapItem(handle)
            }
            Component.onDestruction: {
                if (handle) {
                    root.map.removeMapItem(handle)
                    handle.destroy()
                }
            }
        }
    }
}
