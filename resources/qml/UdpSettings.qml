import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0

// The settings of a UDP link being edited: the listening port and the server addresses.
ColumnLayout {
    id: page

    property var subEditConfig: null

    function saveSettings() {
        // Every change is written to the configuration at once.
    }

    spacing: 6

    Label {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: qsTr("Note: For best perfomance, please disable AutoConnect to UDP devices on the General page.")
    }
    RowLayout {
        Label { text: qsTr("Port") }
        TextField {
            objectName: "udpPortField"
            text: page.subEditConfig ? page.subEditConfig.localPort : ""
            validator: IntValidator { bottom: 0; top: 65535 }
            selectByMouse: true
            onTextEdited: if (page.subEditConfig && text !== "") page.subEditConfig.localPort = parseInt(text)
        }
    }
    Label { text: qsTr("Server Addresses (optional)") }
    Repeater {
        model: page.subEditConfig ? page.subEditConfig.hostList : []
        delegate: RowLayout {
            Label { text: modelData; Layout.fillWidth: true }
            Button {
                text: qsTr("Remove")
                onClicked: page.subEditConfig.removeHost(modelData)
            }
        }
    }
    RowLayout {
        TextField {
            id: hostField
            objectName: "udpHostField"
            Layout.fillWidth: true
            placeholderText: qsTr("Example: 127.0.0.1:14550")
            selectByMouse: true
            onTextEdited: hostProblem.text = ""
        }
        Button {
            objectName: "udpAddServer"
            text: qsTr("Add Server")
            enabled: hostField.text !== ""
            onClicked: {
                // A text that names no server stays in the field, with the reason below it.
                var problem = page.subEditConfig.addHost(hostField.text)
                hostProblem.text = problem
                if (problem === "") {
                    hostField.text = ""
                }
            }
        }
    }
    Label {
        id: hostProblem
        objectName: "udpHostProblem"
        Layout.fillWidth: true
        visible: text !== ""
        wrapMode: Text.WordWrap
        color: Tarvelin.globalPalette.warningText
    }
}
