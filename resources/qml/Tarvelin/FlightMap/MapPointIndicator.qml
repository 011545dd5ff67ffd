import QtQuick 2.15
import QtQuick.Controls 2.15
import QtLocation 5.15
import QtPositioning 5.15

// A round marker with a short label at a coordinate (home, waypoints, rally points).
MapQuickItem {
    id: item

    property string label
    property color  fillColor: "#2e7d32"
    property real   size: 22
    /// Whether a click on the marker is taken (clicked) rather than passed to the map below.
    property bool   clickable: false

    signal clicked()

    anchorPoint.x: sourceItem.width / 2
    anchorPoint.y: sourceItem.height / 2
    visible: coordinate.isValid

    sourceItem: Rectangle {
        width: item.size
        height: item.size
        radius: width / 2
        color: item.fillColor
        border.color: "white"
        border.width: 1
        Label {
            anchors.centerIn: parent
            text: item.label
            color: "white"
            font.pixelSize: item.size * 0.55
            font.bold: true
        }
        MouseArea {
            anchors.fill: parent
            enabled: item.clickable
            visible: enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: item.clicked()
        }
    }
}
