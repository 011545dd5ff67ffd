import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0
import Tarvelin.VyrMapEngineManager 1.0

// Offline maps: the tile sets of the map cache with their sizes and downloads (resume, cancel,
// rename, delete), a new set framed on the map with its provider, map type and zoom range,
// exporting and importing sets with their progress and outcome, and the tile download limits.
Flickable {
    id: page
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    signal messageRequested(string title, string text)

    readonly property var _manager: Tarvelin.mapEngineManager
    property var _setToDelete: null
    property var _setToRename: null

    // The new set: the map name is provider and type joined by one blank.
    readonly property string mapName: providerCombo.currentText + " " + typeCombo.currentText
    readonly property int    minZoom: Math.round(minZoomSlider.value)
    readonly property int    maxZoom: Math.round(maxZoomSlider.value)
    readonly property var    _maxTiles: Tarvelin.settingsManager.offlineMapsSettings.maxTilesForDownload
    readonly property bool   tooManyTiles: _maxTiles && _manager.tileCount > _maxTiles.rawValue
    // Bounds of the tile cache limits, in MB: the memory cache holds at most 1 GB, the disk
    // cache at most 1 TB.
    readonly property int    _minCacheLimit: 1
    readonly property int    _maxMemCacheLimit: 1024
    readonly property int    _maxDiskCacheLimit: 1048576
    readonly property bool   canStart: _manager.tileCount > 0 && !tooManyTiles && nameField.text.trim() !== ""

    clip: true
    contentHeight: column.height + 16
    // The map on the page pans and zooms with the mouse, so a drag never moves the page: the
    // page scrolls with the wheel (anywhere but over the map) and with its scroll bar, which
    // shows whenever the page is taller than its place.
    interactive: false
    ScrollBar.vertical: ScrollBar {
        objectName: "offlineMapsScrollBar"
        policy: page.contentHeight > page.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    }

    /// Moves the page by a wheel turn: 120 units of angle (one notch) are three lines.
    function scrollByWheel(wheel) {
        var step = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * 3 * _lineHeight.height
        var bottom = Math.max(0, contentHeight - height)
        contentY = Math.max(0, Math.min(bottom, contentY - step))
    }
    FontMetrics { id: _lineHeight }

    // Behind the page's items: takes the wheel wherever no item above uses it.
    MouseArea {
        objectName: "offlineMapsWheelArea"
        z: -1
        width: page.width
        height: Math.max(page.height, page.contentHeight)
        acceptedButtons: Qt.NoButton
        onWheel: page.scrollByWheel(wheel)
    }

    Component.onCompleted: {
        _manager.loadTileSets()
        var lastType = _manager.loadSetting("lastMapType", "")
        var provider = lastType !== "" ? lastType.split(" ")[0] : Tarvelin.settingsManager.flightMapSettings.mapProvider.rawValue
        var providerIndex = providerCombo.find(provider)
        providerCombo.currentIndex = providerIndex >= 0 ? providerIndex : 0
        var typeIndex = typeCombo.find(lastType !== "" ? lastType.substring(provider.length + 1)
                                                      : Tarvelin.settingsManager.flightMapSettings.mapType.rawValue)
        typeCombo.currentIndex = typeIndex >= 0 ? typeIndex : 0
        nameField.text = _manager.getUniqueName()
        updateEstimate()
    }

    /// The area is what the map shows: its top-left and bottom-right corners.
    function updateEstimate() {
        if (areaMap.width <= 0 || areaMap.height <= 0 || typeCombo.currentText === "") {
            return
        }
        var topLeft = areaMap.toCoordinate(Qt.point(0, 0), false)
        var bottomRight = areaMap.toCoordinate(Qt.point(areaMap.width, areaMap.height), false)
        if (!topLeft.isValid || !bottomRight.isValid) {
            return
        }
        _manager.updateForCurrentView(topLeft.longitude, topLeft.latitude, bottomRight.longitude, bottomRight.latitude,
                                      minZoom, maxZoom, mapName)
    }

    function startDownload() {
        var name = nameField.text.trim()
        if (_manager.findName(name)) {
            page.messageRequested(qsTr("Offline Maps"), qsTr("A tile set named \"%1\" exists already. Choose another name.").arg(name))
            return
        }
        if (!canStart) {
            return
        }
        _manager.saveSetting("lastMapType", mapName)
        _manager.startDownload(name, mapName)
    }

    // Export and import: what runs, what it was (for the end text), and the reason it failed.
    // A task reports a failure through the manager's error text, before it ends.
    readonly property int  _action: _manager.importAction
    readonly property bool actionRunning: _action === VyrMapEngineManager.ActionExporting
                                          || _action === VyrMapEngineManager.ActionImporting
    property bool   _lastActionWasExport: false
    property string _actionFailure: ""
    readonly property string actionStatusText: {
        if (_actionFailure !== "") {
            return (_lastActionWasExport ? qsTr("Export failed: %1") : qsTr("Import failed: %1")).arg(_actionFailure)
        }
        switch (_action) {
        case VyrMapEngineManager.ActionExporting:   return qsTr("Exporting tile sets...")
        case VyrMapEngineManager.ActionImporting:   return qsTr("Importing tile sets...")
        case VyrMapEngineManager.ActionDone:        return _lastActionWasExport ? qsTr("Export complete.") : qsTr("Import complete.")
        }
        return ""
    }

    function _startAction(exporting, start) {
        _lastActionWasExport = exporting
        _actionFailure = ""
        if (!start()) {
            _manager.resetAction()
            page.messageRequested(exporting ? qsTr("Export Tile Sets") : qsTr("Import Tile Sets"),
                                  exporting ? qsTr("Nothing was exported: choose a file and select at least one tile set.")
                                            : qsTr("Nothing was imported: choose a file to import."))
        }
    }

    function _endAction() {
        _actionFailure = ""
        _manager.resetAction()
    }

    /// The description part of the manager's error text ("Error in task: ...\nError description:\n...").
    function _errorReason(text) {
        var marker = "Error description:\n"
        var at = text.indexOf(marker)
        return at >= 0 ? text.substring(at + marker.length) : text
    }

    Connections {
        target: page._manager
        function onErrorMessageChanged() {
            if (page.actionRunning) {
                page._actionFailure = page._errorReason(page._manager.errorMessage)
            }
        }
        function onTileSetsChanged() {
            if (page._manager.findName(nameField.text.trim())) {
                nameField.text = page._manager.getUniqueName()
            }
        }
    }

    ColumnLayout {
        id: column
        width: page.width - 16
        x: 8
        spacing: 8

        SectionHeader { text: qsTr("Offline Maps") }
        RowLayout {
            spacing: 12
            Label { text: qsTr("%1 of %2 tile sets selected").arg(page._manager.selectedCount).arg(page._manager.tileSets.count) }
            Button {
                objectName: "selectAllButton"
                text: qsTr("Select All")
                enabled: page._manager.tileSets.count > 0
                onClicked: page._manager.selectAll()
            }
            Button {
                objectName: "selectNoneButton"
                text: qsTr("Select None")
                enabled: page._manager.selectedCount > 0
                onClicked: page._manager.selectNone()
            }
        }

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
                Label {
                    objectName: "tileSetStatus"
                    text: tileSet.downloading ? tileSet.downloadStatus
                                              : (tileSet.errorCount > 0 ? qsTr("%1 tiles failed").arg(tileSet.errorCountStr)
                                                                         : (tileSet.complete ? "" : qsTr("Incomplete")))
                    color: !tileSet.downloading && tileSet.errorCount > 0 ? vyrPal.warningText : vyrPal.text
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "cancelButton"
                    text: qsTr("Cancel")
                    visible: tileSet.downloading
                    onClicked: tileSet.cancelDownloadTask()
                }
                Button {
                    objectName: "resumeButton"
                    text: qsTr("Resume")
                    visible: !tileSet.defaultSet && !tileSet.downloading && !tileSet.complete
                    enabled: !tileSet.deleting
                    onClicked: tileSet.resumeDownloadTask()
                }
                Button {
                    objectName: "renameButton"
                    text: qsTr("Rename")
                    visible: !tileSet.defaultSet
                    enabled: !tileSet.deleting
                    onClicked: {
                        page._setToRename = tileSet
                        renameField.text = tileSet.name
                        renameDialog.open()
                    }
                }
                Button {
                    objectName: "deleteButton"
                    text: qsTr("Delete")
                    enabled: !tileSet.deleting && !tileSet.downloading
                    onClicked: {
                        page._setToDelete = tileSet
                        deleteDialog.open()
                    }
                }
            }
        }

        SectionHeader { text: qsTr("New Tile Set") }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Frame the area on the map (drag to move it, the wheel zooms), choose the map and the zoom levels, then start the download.")
        }
        Map {
            id: areaMap
            objectName: "offlineAreaMap"
            Layout.fillWidth: true
            Layout.preferredHeight: 320
            plugin: Plugin { preferred: ["Tarvelin", "itemsoverlay"] }
            color: "#3a4a3e"
            zoomLevel: Tarvelin.flightMapZoom
            center: Tarvelin.flightMapPosition
            gesture.enabled: true
            gesture.acceptedGestures: MapGestureArea.PinchGesture | MapGestureArea.PanGesture | MapGestureArea.FlickGesture

            function _selectMapType() {
                for (var i = 0; i < supportedMapTypes.length; i++) {
                    if (supportedMapTypes[i].name === page.mapName) {
                        activeMapType = supportedMapTypes[i]
                        return
                    }
                }
            }
            onSupportedMapTypesChanged: _selectMapType()
            onCenterChanged: page.updateEstimate()
            onZoomLevelChanged: page.updateEstimate()
            onWidthChanged: page.updateEstimate()
            onHeightChanged: page.updateEstimate()
            Connections {
                target: page
                function onMapNameChanged() { areaMap._selectMapType(); page.updateEstimate() }
            }
        }
        GridLayout {
            columns: 4
            columnSpacing: 12
            Label { text: qsTr("Provider") }
            ComboBox {
                id: providerCombo
                objectName: "providerCombo"
                Layout.preferredWidth: 200
                model: page._manager.mapProviderList
            }
            Label { text: qsTr("Map type") }
            ComboBox {
                id: typeCombo
                objectName: "typeCombo"
                Layout.preferredWidth: 200
                model: page._manager.mapTypeList(providerCombo.currentText)
            }
            Label { text: qsTr("Lowest zoom") }
            RowLayout {
                Slider {
                    id: minZoomSlider
                    objectName: "minZoomSlider"
                    from: 1; to: 20; stepSize: 1; snapMode: Slider.SnapAlways
                    value: Tarvelin.settingsManager.offlineMapsSettings.minZoomLevelDownload.rawValue
                    onMoved: if (value > maxZoomSlider.value) maxZoomSlider.value = value
                    onValueChanged: page.updateEstimate()
                }
                Label { text: page.minZoom }
            }
            Label { text: qsTr("Highest zoom") }
            RowLayout {
                Slider {
                    id: maxZoomSlider
                    objectName: "maxZoomSlider"
                    from: 1; to: 20; stepSize: 1; snapMode: Slider.SnapAlways
                    value: Tarvelin.settingsManager.offlineMapsSettings.maxZoomLevelDownload.rawValue
                    onMoved: if (value < minZoomSlider.value) minZoomSlider.value = value
                    onValueChanged: page.updateEstimate()
                }
                Label { text: page.maxZoom }
            }
            Label { text: qsTr("Name") }
            TextField {
                id: nameField
                objectName: "tileSetNameField"
                Layout.preferredWidth: 200
                selectByMouse: true
            }
            CheckBox {
                objectName: "fetchElevationCheck"
                Layout.columnSpan: 2
                text: qsTr("Also download terrain heights")
                checked: page._manager.fetchElevation
                onClicked: {
                    page._manager.fetchElevation = checked
                    page.updateEstimate()
                }
            }
        }
        RowLayout {
            spacing: 12
            Label {
                objectName: "estimateLabel"
                text: qsTr("%1 tiles, about %2").arg(page._manager.tileCountStr).arg(page._manager.tileSizeStr)
            }
            Label {
                visible: page.tooManyTiles
                color: vyrPal.warningText
                text: qsTr("More than %1 tiles: frame a smaller area or fewer zoom levels.").arg(page._maxTiles ? page._maxTiles.rawValue : 0)
            }
            Button {
                objectName: "startDownloadButton"
                text: qsTr("Download")
                enabled: page.canStart
                onClicked: page.startDownload()
            }
        }

        SectionHeader { text: qsTr("Export and Import") }
        RowLayout {
            visible: Tarvelin.corePlugin.options.showOfflineMapExport || Tarvelin.corePlugin.options.showOfflineMapImport
            Button {
                objectName: "exportButton"
                text: qsTr("Export Selected")
                visible: Tarvelin.corePlugin.options.showOfflineMapExport
                enabled: page._manager.selectedCount > 0 && !page.actionRunning
                onClicked: exportDialog.open()
            }
            Button {
                objectName: "importButton"
                text: qsTr("Import")
                visible: Tarvelin.corePlugin.options.showOfflineMapImport
                enabled: !page.actionRunning
                onClicked: importDialog.open()
            }
            CheckBox {
                objectName: "importReplaceCheck"
                visible: Tarvelin.corePlugin.options.showOfflineMapImport
                text: qsTr("Import replaces the whole cache")
                checked: page._manager.importReplace
                onClicked: page._manager.importReplace = checked
            }
        }
        Label {
            visible: page._manager.errorMessage !== "" && page._actionFailure === ""
            text: page._manager.errorMessage
            color: vyrPal.warningText
        }

        // The map cache's limits, applied to the running cache and kept for the next start:
        // tiles beyond the disk limit are removed, oldest first.
        SectionHeader { text: qsTr("Tile Cache Limits") }
        GridLayout {
            columns: 3
            columnSpacing: 12
            Label { text: qsTr("Memory cache:") }
            SpinBox {
                objectName: "maxMemCacheSpin"
                // Room for the largest limit with its digit grouping.
                Layout.preferredWidth: 200
                from: page._minCacheLimit
                to: page._maxMemCacheLimit
                stepSize: 16
                editable: true
                value: page._manager.maxMemCache
                onValueModified: page._manager.maxMemCache = value
            }
            Label { text: qsTr("MB, at most %1 MB").arg(page._maxMemCacheLimit) }
            Label { text: qsTr("Disk cache:") }
            SpinBox {
                objectName: "maxDiskCacheSpin"
                Layout.preferredWidth: 200
                // A limit stored outside the bounds is shown as it is, not as a bound it is not.
                from: Math.min(page._minCacheLimit, page._manager.maxDiskCache)
                to: Math.max(page._maxDiskCacheLimit, page._manager.maxDiskCache)
                stepSize: 256
                editable: true
                value: page._manager.maxDiskCache
                onValueModified: page._manager.maxDiskCache = value
            }
            Label { text: qsTr("MB; beyond it the oldest map tiles are removed") }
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

    // The running export or import with its progress, then how it ended, over the page
    // wherever it is scrolled to; it stays until the operator closes it after the end.
    Popup {
        id: actionDialog
        parent: Overlay.overlay
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        width: 520
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: page._action !== VyrMapEngineManager.ActionNone || page._actionFailure !== ""

        ColumnLayout {
            objectName: "actionPanel"
            width: actionDialog.availableWidth
            spacing: 8
            Label {
                font.bold: true
                text: page._lastActionWasExport ? qsTr("Export Tile Sets") : qsTr("Import Tile Sets")
            }
            Label {
                objectName: "actionStatus"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: page._actionFailure !== "" ? vyrPal.warningText : vyrPal.text
                text: page.actionStatusText
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                ProgressBar {
                    id: actionProgressBar
                    objectName: "actionProgressBar"
                    Layout.fillWidth: true
                    from: 0
                    to: 100
                    value: page._manager.actionProgress
                    background: Rectangle {
                        implicitWidth: 200
                        implicitHeight: 10
                        radius: 3
                        color: vyrPal.windowShadeDark
                        border.color: vyrPal.text
                        border.width: 1
                    }
                    contentItem: Item {
                        implicitHeight: 10
                        Rectangle {
                            width: parent.width * actionProgressBar.visualPosition
                            height: parent.height
                            radius: 3
                            color: vyrPal.buttonHighlight
                        }
                    }
                }
                Label { objectName: "actionPercent"; text: qsTr("%1%").arg(page._manager.actionProgress) }
            }
            Button {
                objectName: "actionCloseButton"
                Layout.alignment: Qt.AlignRight
                text: qsTr("Close")
                // Closed once the export or import has ended; while it runs it cannot be stopped.
                enabled: !page.actionRunning
                onClicked: page._endAction()
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteDialog"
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

    Dialog {
        id: renameDialog
        objectName: "renameDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 420
        modal: true
        title: qsTr("Rename Tile Set")
        standardButtons: Dialog.Ok | Dialog.Cancel
        TextField {
            id: renameField
            objectName: "renameField"
            width: renameDialog.availableWidth
            selectByMouse: true
        }
        onAccepted: {
            var name = renameField.text.trim()
            if (page._setToRename && name !== "" && name !== page._setToRename.name) {
                page._manager.renameTileSet(page._setToRename, name)
            }
            page._setToRename = null
        }
        onRejected: page._setToRename = null
    }

    Dialog {
        id: replaceDialog
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 480
        modal: true
        title: qsTr("Import Tile Sets")
        standardButtons: Dialog.Yes | Dialog.No
        property string file
        Label {
            width: replaceDialog.availableWidth
            wrapMode: Text.WordWrap
            text: qsTr("The import replaces the whole map cache: every tile set and tile now in it is lost. Go on?")
        }
        onAccepted: page._startAction(false, function() { return page._manager.importSets(file) })
    }

    VyrFileDialog {
        id: exportDialog
        title: qsTr("Export Tile Sets")
        selectExisting: false
        folder: Tarvelin.settingsManager.appSettings.savePath.rawValue
        nameFilters: [qsTr("All Files (*)")]
        onAcceptedForSave: page._startAction(true, function() { return page._manager.exportSets(file) })
    }
    VyrFileDialog {
        id: importDialog
        title: qsTr("Import Tile Sets")
        folder: Tarvelin.settingsManager.appSettings.savePath.rawValue
        nameFilters: [qsTr("All Files (*)")]
        onAcceptedForLoad: {
            if (page._manager.importReplace) {
                replaceDialog.file = file
                replaceDialog.open()
            } else {
                page._startAction(false, function() { return page._manager.importSets(file) })
            }
        }
    }
}
