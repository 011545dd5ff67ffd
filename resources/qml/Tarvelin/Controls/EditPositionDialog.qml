import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0

// Types a position as latitude and longitude, UTM or MGRS, or takes the vehicle's.
Dialog {
    id: dialog

    property alias coordinate: controller.coordinate

    title: qsTr("Edit Position")
    modal: true
    standardButtons: Dialog.Close

    EditPositionDialogController {
        id: controller
        Component.onCompleted: initValues()
    }

    onAboutToShow: controller.initValues()

    GridLayout {
        columns: 2
        rowSpacing: 4
        columnSpacing: 8

        Label { text: qsTr("Latitude") }
        FactTextField { fact: controller.latitude; Layout.fillWidth: true }
        Label { text: qsTr("Longitude") }
        FactTextField { fact: controller.longitude; Layout.fillWidth: true }
        Item { width: 1; height: 1 }
        Button { text: qsTr("Set Geographic"); onClicked: { controller.setFromGeo(); dialog.close() } }

        Label { text: qsTr("Zone") }
        FactTextField { fact: controller.zone; Layout.fillWidth: true }
        Label { text: qsTr("Hemisphere") }
        FactComboBox { fact: controller.hemisphere; Layout.fillWidth: true }
        Label { text: qsTr("Easting") }
        FactTextField { fact: controller.easting; Layout.fillWidth: true }
        Label { text: qsTr("Northing") }
        FactTextField { fact: controller.northing; Layout.fillWidth: true }
        Item { width: 1; height: 1 }
        Button { text: qsTr("Set UTM"); onClicked: { controller.setFromUTM(); dialog.close() } }

        Label { text: qsTr("MGRS") }
        FactTextField { fact: controller.mgrs; Layout.fillWidth: true }
        Item { width: 1; height: 1 }
        Button { text: qsTr("Set MGRS"); onClicked: { controller.setFromMGRS(); dialog.close() } }

        Item { width: 1; height: 1 }
        Button {
            text: qsTr("Set From Vehicle Position")
            visible: !!Tarvelin.multiVehicleManager.activeVehicle
            onClicked: { controller.setFromVehicle(); dialog.close() }
        }
    }
}
