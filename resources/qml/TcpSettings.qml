import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The settings of a TCP link being edited; written when the editor's OK is pressed.
GridLayout {
    id: page

    property var subEditConfig: null

    function saveSettings() {
        if (!subEditConfig) {
            return
        }
        subEditConfig.host = hostField.text
        var port = parseInt(portField.text)
        if (!isNaN(port)) {
            subEditConfig.port = port
        }
    }

    columns: 2

    Label { text: qsTr("Server Address") }
    TextField {
        id: hostField
        objectName: "tcpHostField"
        Layout.fillWidth: true
        text: page.subEditConfig ? page.subEditConfig.host : ""
        selectByMouse: true
    }
    Label { text: qsTr("Port") }
    TextField {
        id: portField
        objectName: "tcpPortField"
        text: page.subEditConfig ? page.subEditConfig.port : ""
        validator: IntValidator { bottom: 0; top: 65535 }
        selectByMouse: true
    }
}
