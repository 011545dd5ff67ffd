import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The PX4Flow page of the setup view: the last camera image the optical-flow sensor sent over
// the image transmission protocol, loaded again from the image provider at every new image
// (caching is off, the URL changes with the vehicle's image counter). Before the first image
// the provider shows its "Waiting..." picture.
Item {
    id: page
    property var vehicleComponent: null

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property int _imageIndex: _vehicle ? _vehicle.flowImageIndex : 0

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: ScreenTools.margins
        spacing: ScreenTools.margins

        SectionHeader { text: qsTr("PX4Flow Camera") }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("The image the optical-flow sensor's camera sees, as the sensor last sent it. Point the sensor at a textured surface and focus its lens until the image is sharp.")
        }
        Label {
            objectName: "flowImageCount"
            text: page._imageIndex > 0 ? qsTr("Images received: %1").arg(page._imageIndex)
                                       : qsTr("Waiting for an image from the sensor...")
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "black"

            Image {
                id: flowImage
                objectName: "flowImage"
                anchors.fill: parent
                anchors.margins: 2
                fillMode: Image.PreserveAspectFit
                // Each new image has a new URL; with caching off it is read from the provider.
                cache: false
                smooth: false
                source: page._vehicle ? "image://VyrImages/" + page._vehicle.id + "/" + page._imageIndex : ""
            }
        }
    }
}
