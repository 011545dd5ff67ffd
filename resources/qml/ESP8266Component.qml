import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// The ESP8266 WiFi bridge: its access point and station settings, UART baud rate and UDP
// ports, its counters (polled from the bridge's status document) and restore and restart.
SetupPage {
    id: wifiPage
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }
    pageComponent: pageComponent

    ESP8266ComponentController { id: controller }

    readonly property int  _compId: controller.componentID
    readonly property var  _wifiMode: controller.getParameterFact(_compId, "WIFI_MODE", false)
    readonly property var  _wifiChannel: controller.getParameterFact(_compId, "WIFI_CHANNEL", false)
    readonly property var  _hostPort: controller.getParameterFact(_compId, "WIFI_UDP_HPORT", false)
    readonly property var  _clientPort: controller.getParameterFact(_compId, "WIFI_UDP_CPORT", false)
    readonly property bool _stationMode: !!_wifiMode && _wifiMode.rawValue === 1

    Component.onCompleted: if (controller.vehicle) controller.startStatusPolling()

    Component {
        id: pageComponent

        Flickable {
            clip: true
            contentHeight: settingsColumn.height

            ColumnLayout {
                id: settingsColumn
                width: parent.width
                spacing: ScreenTools.defaultFontPixelHeight / 2

                GridLayout {
                    columns: 2
                    columnSpacing: ScreenTools.defaultFontPixelWidth * 2

                    Label { text: qsTr("Firmware Version") }
                    Label { text: controller.version }

                    Label { text: qsTr("WiFi Mode") }
                    ComboBox {
                        model: [qsTr("Access Point Mode"), qsTr("Station Mode")]
                        enabled: !!wifiPage._wifiMode
                        currentIndex: wifiPage._stationMode ? 1 : 0
                        onActivated: if (wifiPage._wifiMode) wifiPage._wifiMode.rawValue = index
                    }

                    Label { text: qsTr("WiFi Channel") }
                    ComboBox {
                        model: controller.wifiChannels
                        enabled: !!wifiPage._wifiChannel && !wifiPage._stationMode
                        currentIndex: wifiPage._wifiChannel ? wifiPage._wifiChannel.rawValue - 1 : 0
                        onActivated: if (wifiPage._wifiChannel) wifiPage._wifiChannel.rawValue = index + 1
                    }

                    Label { text: qsTr("WiFi AP SSID") }
                    TextField {
                        maximumLength: 16
                        text: controller.wifiSSID
                        onEditingFinished: controller.wifiSSID = text
                    }

                    Label { text: qsTr("WiFi AP Password") }
                    TextField {
                        maximumLength: 16
                        echoMode: TextInput.Password
                        text: controller.wifiPassword
                        onEditingFinished: controller.wifiPassword = text
                    }

                    Label { text: qsTr("WiFi STA SSID") }
                    TextField {
                        maximumLength: 16
                        enabled: wifiPage._stationMode
                        text: controller.wifiSSIDSta
                        onEditingFinished: controller.wifiSSIDSta = text
                    }

                    Label { text: qsTr("WiFi STA Password") }
                    TextField {
                        maximumLength: 16
                        enabled: wifiPage._stationMode
                        echoMode: TextInput.Password
                        text: controller.wifiPasswordSta
                        onEditingFinished: controller.wifiPasswordSta = text
                    }

                    Label { text: qsTr("UART Baud Rate") }
                    ComboBox {
                        model: controller.baudRates
                        currentIndex: controller.baudIndex
                        onActivated: controller.baudIndex = index
                    }

                    Label { text: qsTr("Ground Station UDP Port") }
                    FactTextField { fact: wifiPage._hostPort; showUnits: false }

                    Label { text: qsTr("Vehicle UDP Port") }
                    FactTextField { fact: wifiPage._clientPort; showUnits: false }
                }

                SectionHeader { Layout.fillWidth: true; text: qsTr("Status") }
                GridLayout {
                    columns: 2
                    columnSpacing: ScreenTools.defaultFontPixelWidth * 2
                    Label { text: qsTr("Bridge/Vehicle Link") }
                    Label { text: controller.vpackets + " / " + controller.vsent + " / " + controller.vlost }
                    Label { text: qsTr("Bridge/Ground Link") }
                    Label { text: controller.gpackets + " / " + controller.gsent + " / " + controller.glost }
                    Label { text: qsTr("Messages Received") }
                    Label { text: controller.vehicle ? controller.vehicle.messagesReceived : "" }
                    Label { text: qsTr("Messages Lost") }
                    Label { text: controller.vehicle ? controller.vehicle.messagesLost : "" }
                    Label { text: qsTr("Messages Sent") }
                    Label { text: controller.vehicle ? controller.vehicle.messagesSent : "" }
                }

                Label {
                    visible: controller.commandError !== ""
                    text: controller.commandError
                    color: vyrPal.warningText
                }

                RowLayout {
                    Button {
                        text: qsTr("Restore Defaults")
                        onClicked: controller.restoreDefaults()
                    }
                    Button {
                        text: qsTr("Restart WiFi Bridge")
                        enabled: !controller.busy
                        onClicked: rebootDialog.open()
                    }
                    Button {
                        text: qsTr("Reset Counters")
                        onClicked: controller.resetCounters()
                    }
                }
            }

            Dialog {
                id: rebootDialog
                modal: true
                anchors.centerIn: parent
                title: qsTr("Reboot WiFi Bridge")
                standardButtons: Dialog.Yes | Dialog.No
                Label {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: qsTr("The WiFi bridge restarts with the settings changed here; the computer's WiFi and the link settings may have to change to match them. Restart it now?")
                }
                onAccepted: controller.reboot()
            }
        }
    }
}
