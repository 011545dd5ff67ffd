import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0

// The flight map's provider and map type, chosen from what the map plugin offers. A new
// provider whose types do not hold the current one takes its first type.
ColumnLayout {
    id: root

    readonly property var _settings:        Tarvelin.settingsManager.flightMapSettings
    readonly property var _engineManager:   Tarvelin.mapEngineManager
    readonly property var providers:        _engineManager ? _engineManager.mapProviderList : []
    readonly property var types:            _typesOf(_settings.mapProvider.rawValue)

    function _typesOf(provider) {
        if (!_engineManager) {
            return []
        }
        // Only the maps named "<provider> <type>".
        var result = []
        var maps = _engineManager.mapList
        for (var i = 0; i < maps.length; i++) {
            if (maps[i].indexOf(provider + " ") === 0) {
                result.push(maps[i].substring(provider.length + 1))
            }
        }
        return result
    }

    spacing: 4
    Layout.fillWidth: true

    SectionHeader { text: qsTr("Map Provider") }

    RowLayout {
        spacing: 8
        Label {
            text: root._settings.mapProvider.shortDescription
            Layout.preferredWidth: 260
            elide: Text.ElideRight
        }
        ComboBox {
            objectName: "mapProviderCombo"
            Layout.preferredWidth: 260
            model: root.providers
            currentIndex: root.providers.indexOf(root._settings.mapProvider.rawValue)
            onActivated: {
                var provider = root.providers[index]
                var types = root._typesOf(provider)
                if (types.indexOf(root._settings.mapType.rawValue) < 0 && types.length > 0) {
                    root._settings.mapType.rawValue = types[0]
                }
                root._settings.mapProvider.rawValue = provider
            }
        }
        Item { Layout.fillWidth: true }
    }
    RowLayout {
        spacing: 8
        Label {
            text: root._settings.mapType.shortDescription
            Layout.preferredWidth: 260
            elide: Text.ElideRight
        }
        ComboBox {
            objectName: "mapTypeCombo"
            Layout.preferredWidth: 260
            model: root.types
            currentIndex: root.types.indexOf(root._settings.mapType.rawValue)
            onActivated: root._settings.mapType.rawValue = root.types[index]
        }
        Item { Layout.fillWidth: true }
    }
}
