import QtQuick 2.15
import QtQuick.Shapes 1.15
import QtLocation 5.15
import QtPositioning 5.15

// The ground station's own position: an arrow turned to its heading when the position source
// reports one, a round marker otherwise.
MapQuickItem {
    id: item

    property real   heading:    NaN     // degrees from north; NaN when not known
    property real   mapBearing: 0       // the map's own rotation, degrees
    property color  fillColor:  "#1e88e5"
    property real   size:       16

    readonly property bool showsHeading: !isNaN(heading)

    anchorPoint.x: sourceItem.width / 2
    anchorPoint.y: sourceItem.height / 2
    visible: coordinate.isValid

    sourceItem: Item {
        width:  item.size * 1.5
        height: width

        Rectangle {
            objectName: "gcsPositionDot"
            anchors.centerIn: parent
            width:  item.size
            height: width
            radius: width / 2
            color:  item.fillColor
            border.color: "white"
            border.width: 1
            visible: !item.showsHeading
        }

        Shape {
            id: arrow
            objectName: "gcsPositionArrow"
            anchors.fill: parent
            visible: item.showsHeading
            rotation: item.showsHeading ? item.heading - item.mapBearing : 0
            ShapePath {
                fillColor:   item.fillColor
                strokeColor: "white"
                strokeWidth: 1
                startX: arrow.width / 2;            startY: 0
                PathLine { x: arrow.width;          y: arrow.height }
                PathLine { x: arrow.width / 2;      y: arrow.height * 0.72 }
                PathLine { x: 0;                    y: arrow.height }
                PathLine { x: arrow.width / 2;      y: 0 }
            }
        }
    }
}
