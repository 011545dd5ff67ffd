import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Vehicle setup: the autopilot plugin's pages once the vehicle's parameters are ready,
// with a summary of the vehicle.
Rectangle {
    id: setupView

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var _components: _vehicle && _vehicle.autopilot && _vehicle.autopilot.vehicleComponents
                                        ? _vehicle.autopilot.vehicleComponents : []
    property var _selectedComponent: null

    color: "#222222"

    Label {
        anchors.centerIn: parent
        visible: !setupView._vehicle
        text: qsTr("Vehicle settings and info will display after connecting your vehicle.")
        color: "white"
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 8
        visible: !!setupView._vehicle
        spacing: 12

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 220
            Layout.fillWidth: false
            Button {
                text: qsTr("Summary")
                Layout.fillWidth: true
                checkable: true
                checked: !setupView._selectedComponent
                onClicked: setupView._selectedComponent = null
            }
            Repeater {
                model: setupView._components
                delegate: Button {
                    text: modelData.name
                    Layout.fillWidth: true
                    checkable: true
                    checked: setupView._selectedComponent === modelData
                    onClicked: setupView._selectedComponent = modelData
                }
            }
        }

        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: !!setupView._selectedComponent
            visible: active
            source: setupView._selectedComponent ? setupView._selectedComponent.setupSource : ""
        }

        GridLayout {
            visible: !setupView._selectedComponent
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 16

            Label { text: qsTr("Vehicle"); font.bold: true }
            Label { text: setupView._vehicle ? setupView._vehicle.id : "" }
            Label { text: qsTr("Firmware") }
            Label { text: setupView._vehicle ? setupView._vehicle.firmwareTypeString : "" }
            Label { text: qsTr("Vehicle type") }
            Label { text: setupView._vehicle ? setupView._vehicle.vehicleTypeString : "" }
            Label { text: qsTr("Firmware version") }
            Label {
                text: setupView._vehicle && setupView._vehicle.firmwareMajorVersion >= 0
                      ? setupView._vehicle.firmwareMajorVersion + "." + setupView._vehicle.firmwareMinorVersion + "."
                        + setupView._vehicle.firmwarePatchVersion + " " + setupView._vehicle.firmwareVersionTypeString
                      : qsTr("Unknown")
            }
            Label { text: qsTr("Setup") }
            Label {
                text: setupView._components.length > 0 ? qsTr("%1 pages").arg(setupView._components.length)
                                                       : qsTr("This vehicle's setup pages are not available yet.")
            }
        }
    }
}
