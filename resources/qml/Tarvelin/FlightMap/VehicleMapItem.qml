import QtQuick 2.15
import QtQuick.Controls 2.15
import QtLocation 5.15
import QtPositioning 5.15

// A vehicle on the map: its icon turned to its heading, with its id while several fly.
MapQuickItem {
    id: item

    property var  vehicle: null
    property real size: 48
    property bool showId: false

    readonly property real _heading: vehicle && !isNaN(vehicle.heading.rawValue) ? vehicle.heading.rawValue : 0

    coordinate: vehicle ? vehicle.coordinate : QtPositioning.coordinate()
    visible: !!vehicle && coordinate.isValid
    anchorPoint.x: sourceItem.width / 2
    anchorPoint.y: sourceItem.height / 2

    sourceItem: Item {
        width: item.size
        height: item.size

        Image {
            objectName: "vehicleIcon"
            anchors.fill: parent
            source: "qrc:" + (item.vehicle ? item.vehicle.vehicleImageOpaque : "/qmlimages/vehicleArrowOpaque.svg")
            sourceSize.width: width
            sourceSize.height: height
            rotation: item._heading
            smooth: true
        }
        Label {
            visible: item.showId && !!item.vehicle
            anchors.top: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            text: item.vehicle ? item.vehicle.id : ""
            color: "white"
            font.bold: true
        }
    }
}
