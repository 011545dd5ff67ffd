import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0

// The settings of a serial link being edited; every choice is written at once.
ColumnLayout {
    id: page

    property var subEditConfig: null

    function saveSettings() {
        // Every choice is written to the configuration at once.
    }

    readonly property var _linkManager: Tarvelin.linkManager
    property var _portEntries: []

    function _buildPortList() {
        if (!subEditConfig) {
            _portEntries = []
            return
        }
        var entries = _linkManager.serialPortStrings.slice()
        var ports = _linkManager.serialPorts
        if (subEditConfig.portDisplayName === "" && ports.length > 0) {
            subEditConfig.portName = ports[0]
        }
        if (entries.length === 0 && subEditConfig.portName === "") {
            entries = [qsTr("None Available")]
        } else if (entries.indexOf(subEditConfig.portDisplayName) < 0) {
            entries.push(subEditConfig.portName)
        }
        _portEntries = entries
        portCombo.currentIndex = Math.max(0, entries.indexOf(subEditConfig.portDisplayName) >= 0
                                          ? entries.indexOf(subEditConfig.portDisplayName) : entries.length - 1)
        var baudIndex = _linkManager.serialBaudRates.indexOf(String(subEditConfig.baud))
        if (baudIndex < 0) {
            console.warn("Baud rate name not in combo box")
        }
        baudCombo.currentIndex = baudIndex
    }

    onSubEditConfigChanged: _buildPortList()
    Component.onCompleted: _buildPortList()

    spacing: 6

    GridLayout {
        columns: 2
        Label { text: qsTr("Serial Port") }
        ComboBox {
            id: portCombo
            objectName: "serialPortCombo"
            Layout.preferredWidth: 260
            enabled: page._linkManager.serialPorts.length > 0
            model: page._portEntries
            onActivated: {
                var ports = page._linkManager.serialPorts
                page.subEditConfig.portName = index < ports.length ? ports[index] : page._portEntries[index]
            }
        }
        Label { text: qsTr("Baud Rate") }
        ComboBox {
            id: baudCombo
            objectName: "serialBaudCombo"
            model: page._linkManager.serialBaudRates
            onActivated: page.subEditConfig.baud = parseInt(page._linkManager.serialBaudRates[index])
        }
    }

    CheckBox { id: advancedBox; text: qsTr("Advanced Settings") }

    GridLayout {
        visible: advancedBox.checked
        columns: 2
        CheckBox {
            Layout.columnSpan: 2
            text: qsTr("Enable Flow Control")
            checked: page.subEditConfig ? page.subEditConfig.flowControl !== 0 : false
            onClicked: page.subEditConfig.flowControl = checked ? 1 : 0
        }
        Label { text: qsTr("Parity") }
        ComboBox {
            readonly property var _values: [0, 2, 3]
            model: [qsTr("None"), qsTr("Even"), qsTr("Odd")]
            currentIndex: {
                if (!page.subEditConfig) return 0
                var i = _values.indexOf(page.subEditConfig.parity)
                if (i < 0) { console.warn("Unknown parity"); return 0 }
                return i
            }
            onActivated: page.subEditConfig.parity = _values[index]
        }
        Label { text: qsTr("Data Bits") }
        ComboBox {
            model: ["5", "6", "7", "8"]
            currentIndex: page.subEditConfig ? Math.max(0, Math.min(3, page.subEditConfig.dataBits - 5)) : 3
            onActivated: page.subEditConfig.dataBits = index + 5
        }
        Label { text: qsTr("Stop Bits") }
        ComboBox {
            model: ["1", "2"]
            currentIndex: page.subEditConfig ? Math.max(0, Math.min(1, page.subEditConfig.stopBits - 1)) : 0
            onActivated: page.subEditConfig.stopBits = index + 1
        }
    }
}
