import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0

// Summary tile of the WiFi bridge.
Item {
    id: summaryRoot
    anchors.fill: parent

    ESP8266ComponentController { id: controller }

    readonly property var  _wifiMode: controller.getParameterFact(controller.componentID, "WIFI_MODE", false)
    readonly property var  _wifiChannel: controller.getParameterFact(controller.componentID, "WIFI_CHANNEL", false)
    readonly property bool _apMode: !_wifiMode || _wifiMode.rawValue === 0

    GridLayout {
        anchors.fill: parent
        columns: 2
        columnSpacing: ScreenTools.defaultFontPixelWidth

        Label { text: qsTr("Firmware Version:") }
        Label { text: controller.version }
        Label { text: qsTr("WiFi Mode:") }
        Label { text: summaryRoot._apMode ? qsTr("AP Mode") : qsTr("Station Mode") }
        Label { text: qsTr("WiFi Channel:"); visible: summaryRoot._apMode }
        Label { text: summaryRoot._wifiChannel ? summaryRoot._wifiChannel.valueString : ""; visible: summaryRoot._apMode }
        Label { text: qsTr("WiFi AP SSID:") }
        Label { text: controller.wifiSSID }
        Label { text: qsTr("WiFi AP Password:") }
        Label { text: controller.wifiPassword.length > 0 ? "\u2022".repeat(8) : "" }
        Label { text: qsTr("UART Baud Rate:") }
        Label { text: controller.baudRates[controller.baudIndex] }
    }
}
