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
            // An image that the vehicle names but that cannot be loaded gives way to the
            // default arrow: a vehicle is never left without an icon.
            readonly property string _defaultSource: "qrc:/qmlimages/vehicleArrowOpaque.svg"
            readonly property string _vehicleSource: item.vehicle && item.vehicle.vehicleImageOpaque !== ""
                                                     ? "qrc:" + item.vehicle.vehicleImageOpaque : _defaultSource
            property string _failedSource: ""
            anchors.fill: parent
            source: _vehicleSource === _failedSource ? _defaultSource : _vehicleSource
            onStatusChanged: {
                if (status === Image.Error && source.toString() !== _defaultSource) {
                    _failedSource = _vehicleSource
                }
            }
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
