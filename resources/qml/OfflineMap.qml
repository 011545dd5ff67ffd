import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Offline maps: the tile download limits.
Flickable {
    id: page

    signal messageRequested(string title, string text)

    clip: true
    contentHeight: column.height + 16

    ColumnLayout {
        id: column
        width: page.width - 16
        x: 8
        spacing: 8

        SettingsGroupPanel {
            title: qsTr("Offline Map Downloads")
            settingsGroup: Tarvelin.settingsManager.offlineMapsSettings
            factNames: ["minZoomLevelDownload", "maxZoomLevelDownload", "maxTilesForDownload"]
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Tiles shown on the fly view's map are kept in the map cache and are shown again without a connection to the map provider.")
        }
    }
}
