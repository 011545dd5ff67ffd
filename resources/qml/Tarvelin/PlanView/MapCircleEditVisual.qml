import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.FlightMap 1.0

// An editable circle on the plan map (a fence circle): the outline in its colour and, while the
// layer is edited and the circle is the one chosen for editing, a centre handle that moves it
// and an edge handle that sets its radius.
MapItemGroup {
    id: root

    property var    mapCircle:      null    // VyrMapCircle
    property var    map:            null
    property color  borderColor:    VyrColors.fenceInclusion
    property bool   interactive:    false   // the layer of the circle is the one edited
    readonly property bool _editing: interactive && !!mapCircle && mapCircle.interactive

    readonly property var  _center: mapCircle ? mapCircle.center : QtPositioning.coordinate()
    readonly property real _radius: mapCircle ? mapCircle.radius.rawValue : 0

    function _edge() {
        return _center.isValid ? _center.atDistanceAndAzimuth(_radius, 90) : _center
    }

    VyrMapCircleItem {
        objectName:     "fenceCircle"
        center:         root._center
        radius:         root._radius
        color:          Qt.rgba(root.borderColor.r, root.borderColor.g, root.borderColor.b, 0.15)
        border.color:   root.borderColor
        border.width:   3
        z:              Tarvelin.zOrderMapItems
    }

    MapQuickItem {
        id:             centerHandle
        visible:        root._editing
        coordinate:     root._center
        anchorPoint.x:  sourceItem.width / 2
        anchorPoint.y:  sourceItem.height / 2
        z:              Tarvelin.zOrderMapItems + 2

        sourceItem: Rectangle {
            width: 20; height: 20; radius: 10
            color: "white"; border.color: root.borderColor; border.width: 2
            MouseArea {
                anchors.fill:   parent
                enabled:        centerHandle.visible
                drag.target:    centerHandle
                drag.smoothed: false
                drag.onActiveChanged: {
                    if (drag.active) {
                        return
                    }
                    var centre = centerHandle.mapToItem(root.map, centerHandle.anchorPoint.x, centerHandle.anchorPoint.y)
                    root.mapCircle.center = root.map.toCoordinate(centre, false)
                    centerHandle.coordinate = Qt.binding(function() { return root._center })
                }
            }
        }
    }

    MapQuickItem {
        id:             radiusHandle
        visible:        root._editing
        coordinate:     root._edge()
        anchorPoint.x:  sourceItem.width / 2
        anchorPoint.y:  sourceItem.height / 2
        z:              Tarvelin.zOrderMapItems + 2

        sourceItem: Rectangle {
            width: 16; height: 16; radius: 8
            color: root.borderColor; border.color: "white"; border.width: 2
            MouseArea {
                anchors.fill:   parent
                enabled:        radiusHandle.visible
                drag.target:    radiusHandle
                drag.smoothed: false
                drag.onActiveChanged: {
                    if (drag.active) {
                        return
                    }
                    var edge = radiusHandle.mapToItem(root.map, radiusHandle.anchorPoint.x, radiusHandle.anchorPoint.y)
                    root.mapCircle.radius.rawValue = root._center.distanceTo(root.map.toCoordinate(edge, false))
                    radiusHandle.coordinate = Qt.binding(root._edge)
                }
            }
        }
    }
}
