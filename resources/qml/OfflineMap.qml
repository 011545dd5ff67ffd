import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// Offline maps: the tile sets of the map cache with their sizes, deleting, exporting and
// importing them, and the tile download limits.
Flickable {
    id: page
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    signal messageRequested(string title, string text)

    readonly property var _manager: Tarvelin.mapEngineManager
    property var _setToDelete: null

    clip: true
    contentHeight: column.height + 16

    Component.onCompleted: _manager.loadTileSets()

    ColumnLayout {
        id: column
        width: page.width - 16
        x: 8
        spacing: 8

        SectionHeader { text: qsTr("Offline Maps") }

        Repeater {
            model: page._manager.tileSets
            delegate: RowLayout {
                readonly property var tileSet: object
                objectName: "tileSet" + index
                Layout.fillWidth: true
                spacing: 12
                CheckBox {
                    checked: tileSet.selected
                    onClicked: tileSet.selected = checked
                }
                Label { text: tileSet.name; Layout.preferredWidth: 220; elide: Text.ElideRight }
                Label { text: qsTr("%1 tiles").arg(tileSet.defaultSet ? tileSet.savedTileCountStr : tileSet.totalTileCountStr) }
                Label { text: tileSet.defaultSet ? tileSet.savedTileSizeStr : tileSet.totalTilesSizeStr }
                Label { text: tileSet.downloading ? tileSet.downloadStatus : ""; visible: tileSet.downloading }
                Item { Layout.fillWidth: true }
                Button {
                    text: qsTr("Delete")
                    enabled: !tileSet.deleting && !tileSet.downloading
                    onClicked: {
                        page._setToDelete = tileSet
                        deleteDialog.open()
                    }
                }
            }
        }

        RowLayout {
            visible: Tarvelin.corePlugin.options.showOfflineMapExport || Tarvelin.corePlugin.options.showOfflineMapImport
            Button {
                text: qsTr("Export Selected")
                visible: Tarvelin.corePlugin.options.showOfflineMapExport
                enabled: page._manager.selectedCount > 0
                onClicked: exportDialog.open()
            }
            Button {
                text: qsTr("Import")
                visible: Tarvelin.corePlugin.options.showOfflineMapImport
                onClicked: importDialog.open()
            }
        }
        Label {
            visible: page._manager.errorMessage !== ""
            text: page._manager.errorMessage
            color: vyrPal.warningText
        }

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

    Dialog {
        id: deleteDialog
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 480
        modal: true
        title: qsTr("Delete Tile Set")
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            width: deleteDialog.availableWidth
            wrapMode: Text.WordWrap
            text: page._setToDelete ? qsTr("Delete %1 and all its tiles?").arg(page._setToDelete.name) : ""
        }
        onAccepted: {
            if (page._setToDelete) {
                page._manager.deleteTileSet(page._setToDelete)
            }
            page._setToDelete = null
        }
        onRejected: page._setToDelete = null
    }

    VyrFileDialog {
        id: exportDialog
        title: qsTr("Export Tile Sets")
        selectExisting: false
        folder: Tarvelin.settingsManager.appSettings.savePath.rawValue
        nameFilters: [qsTr("All Files (*)")]
        onAcceptedForSave: {
            if (!page._manager.exportSets(file)) {
                page.messageRequested(qsTr("Export Tile Sets"), page._manager.errorMessage)
            }
        }
    }
    VyrFileDialog {
        id: importDialog
        title: qsTr("Import Tile Sets")
        folder: Tarvelin.settingsManager.appSettings.savePath.rawValue
        nameFilters: [qsTr("All Files (*)")]
        onAcceptedForLoad: {
            if (!page._manager.importSets(file)) {
                page.messageRequested(qsTr("Import Tile Sets"), page._manager.errorMessage)
            }
        }
    }
}
