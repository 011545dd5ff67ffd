import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Where the ground station takes its own position from: a serial port on which an NMEA GPS
// was detected (at the baud rate it was detected at, unless another is chosen), NMEA sentences
// on a UDP port, or nothing.
ColumnLayout {
    id: root

    property var autoConnectSettings: null

    readonly property var _linkManager: Tarvelin.linkManager
    readonly property var _portFact: autoConnectSettings ? autoConnectSettings.autoConnectNmeaPort : null
    readonly property var _baudFact: autoConnectSettings ? autoConnectSettings.autoConnectNmeaBaud : null
    readonly property string _udpChoice: "UDP Port"
    readonly property string _disabledChoice: "Disabled"
    readonly property string _chosen: _portFact ? String(_portFact.valueString) : _disabledChoice
    readonly property bool _serialChosen: _chosen !== _udpChoice && _chosen !== _disabledChoice

    // The detected ports, then the UDP socket and "Disabled". A chosen port that is not
    // detected now (unplugged, or still being probed) stays listed as the choice it is.
    readonly property var _portChoices: {
        var ports = _linkManager ? _linkManager.nmeaPorts.slice() : []
        if (_serialChosen && ports.indexOf(_chosen) < 0) {
            ports.push(_chosen)
        }
        return ports.concat([_udpChoice, _disabledChoice])
    }
    readonly property var _baudChoices: {
        var rates = _linkManager ? _linkManager.nmeaBaudRates.slice() : []
        var baud = _baudFact ? String(_baudFact.valueString) : ""
        if (baud !== "" && rates.indexOf(baud) < 0) {
            rates.push(baud)
        }
        return rates
    }

    function _choosePort(port) {
        _portFact.value = port
        if (port === _udpChoice || port === _disabledChoice) {
            return
        }
        // The rate the detector heard the receiver at.
        var index = _linkManager.getConnectedBaudRateIndexForDevice(port)
        if (index >= 0 && index < _linkManager.nmeaBaudRates.length) {
            _baudFact.value = _linkManager.nmeaBaudRates[index]
        }
    }

    visible: !!autoConnectSettings && autoConnectSettings.visible
    spacing: 4
    Layout.fillWidth: true

    RowLayout {
        objectName: "setting_autoConnectNmeaPort"
        visible: !!root._portFact && root._portFact.visible !== false
        spacing: 8
        Layout.fillWidth: true
        Label {
            text: root._portFact ? root._portFact.shortDescription : ""
            Layout.preferredWidth: 260
            elide: Text.ElideRight
        }
        ComboBox {
            id: portCombo
            objectName: "nmeaPortComboBox"
            model: root._portChoices
            currentIndex: root._portChoices.indexOf(root._chosen)
            Layout.preferredWidth: Math.max(260, ScreenTools.comboBoxFitWidth(portCombo))
            onActivated: root._choosePort(root._portChoices[index])
        }
        Item { Layout.fillWidth: true }
    }

    RowLayout {
        objectName: "setting_autoConnectNmeaBaud"
        visible: root._serialChosen && !!root._baudFact && root._baudFact.visible !== false
        spacing: 8
        Layout.fillWidth: true
        Label {
            text: root._baudFact ? root._baudFact.shortDescription : ""
            Layout.preferredWidth: 260
            elide: Text.ElideRight
        }
        ComboBox {
            id: baudCombo
            objectName: "nmeaBaudComboBox"
            model: root._baudChoices
            currentIndex: root._baudFact ? root._baudChoices.indexOf(String(root._baudFact.valueString)) : -1
            Layout.preferredWidth: 260
            onActivated: root._baudFact.value = root._baudChoices[index]
        }
        Item { Layout.fillWidth: true }
    }

    FactEditRow {
        objectName: "setting_nmeaUdpPort"
        visible: root._chosen === root._udpChoice && !!fact && fact.visible !== false
        fact: root.autoConnectSettings ? root.autoConnectSettings.nmeaUdpPort : null
    }

    Repeater {
        model: root.visible ? ["nmeaDetectionTimeout", "skipBluetoothInNmeaDetection"] : []
        delegate: FactEditRow {
            objectName: "setting_" + modelData
            fact: root.autoConnectSettings ? root.autoConnectSettings[modelData] : null
        }
    }
}
