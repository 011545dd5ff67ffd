import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// MAVLink: the ground station's identity and heartbeat, forwarding, the ArduPilot stream
// rates, and the active vehicle's link statistics.
Flickable {
    id: page

    signal messageRequested(string title, string text)

    readonly property var _settings: Tarvelin.settingsManager
    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle

    clip: true
    contentHeight: column.implicitHeight + 16
    ScrollBar.vertical: ScrollBar { }

    ColumnLayout {
        id: column
        width: page.width - 16
        x: 8
        spacing: 8

        SectionHeader { text: qsTr("Ground Station") }
        RowLayout {
            Label { text: qsTr("MAVLink System ID:"); Layout.preferredWidth: 260 }
            TextField {
                objectName: "mavlinkSystemIdField"
                text: Tarvelin.mavlinkSystemID
                validator: IntValidator { bottom: 1; top: 255 }
                selectByMouse: true
                onEditingFinished: Tarvelin.mavlinkSystemID = parseInt(text)
            }
        }
        CheckBox {
            text: qsTr("Emit heartbeat")
            checked: Tarvelin.multiVehicleManager.gcsHeartBeatEnabled
            onClicked: Tarvelin.multiVehicleManager.gcsHeartBeatEnabled = checked
        }

        SettingsGroupPanel {
            title: qsTr("MAVLink Forwarding")
            settingsGroup: page._settings.appSettings
            factNames: ["forwardMavlink", "forwardMavlinkHostName"]
        }

        SettingsGroupPanel {
            title: qsTr("Stream Rates (ArduPilot Only)")
            settingsGroup: page._settings.apmMavlinkStreamRateSettings
            factNames: ["streamRateRawSensors", "streamRateExtendedStatus", "streamRateRCChannels", "streamRatePosition",
                        "streamRateExtra1", "streamRateExtra2", "streamRateExtra3"]
        }
        SettingsGroupPanel {
            settingsGroup: page._settings.appSettings
            factNames: ["apmStartMavlinkStreams"]
        }

        SectionHeader { text: qsTr("Link Status (Current Vehicle)") }
        GridLayout {
            columns: 2
            columnSpacing: 16
            Label { text: qsTr("Total messages sent (computed):") }
            Label { text: page._vehicle ? page._vehicle.messagesSent : "--" }
            Label { text: qsTr("Total messages received:") }
            Label { text: page._vehicle ? page._vehicle.messagesReceived : "--" }
            Label { text: qsTr("Total message loss:") }
            Label { text: page._vehicle ? page._vehicle.messagesLost : "--" }
        }
    }
}
