import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// The logs that the active vehicle keeps on board: list, download the selected ones, erase all.
Item {
    id: page
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _busy: logController.requestingList || logController.downloadingLogs
    // The table's selection: one flag per row.
    property var _selected: []
    property int _selectedCount: 0

    LogDownloadController { id: logController }

    // Set once a listing has ended: an empty list then means the vehicle has no logs.
    property bool _listed: false

    Connections {
        target: logController
        function onSelectionChanged() { page._readSelection() }
        function onRequestingListChanged() { page._listed = !logController.requestingList }
    }
    Connections {
        target: logController.model
        function onCountChanged() { page._readSelection() }
    }

    function _readSelection() {
        var selected = []
        var count = 0
        for (var i = 0; i < logController.model.count; i++) {
            var entry = logController.model.get(i)
            selected.push(entry ? entry.selected : false)
            if (entry && entry.selected) {
                count++
            }
        }
        _selected = selected
        _selectedCount = count
    }

    function _toggle(row) {
        var selected = _selected.slice()
        while (selected.length < logController.model.count) {
            selected.push(false)
        }
        selected[row] = !selected[row]
        _selected = selected
        var count = 0
        for (var i = 0; i < selected.length; i++) {
            if (selected[i]) {
                count++
            }
        }
        _selectedCount = count
    }

    function _dateText(entry) {
        if (!entry.received) {
            return ""
        }
        if (entry.time.getUTCFullYear() < 2010) {
            return qsTr("Date Unknown")
        }
        return entry.time.toLocaleString(Qt.locale(), Locale.ShortFormat)
    }

    function _startDownload(folder) {
        for (var i = 0; i < logController.model.count; i++) {
            var entry = logController.model.get(i)
            if (entry) {
                entry.selected = i < _selected.length && _selected[i]
            }
        }
        logController.download(folder)
    }

    Rectangle { anchors.fill: parent; color: vyrPal.window }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Row {
                id: headerRow
                // The status takes the rest of the row: it holds the progress and an error's reason.
                readonly property var widths: [60, 220, 120, Math.max(260, logTable.width - 400)]
                Repeater {
                    model: [qsTr("Id"), qsTr("Date"), qsTr("Size"), qsTr("Status")]
                    Label {
                        width: headerRow.widths[index]
                        text: modelData
                        font.bold: true
                        color: vyrPal.text
                        leftPadding: index === 0 ? 30 : 0
                    }
                }
            }

            ListView {
                id: logTable
                objectName: "logTable"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: logController.model
                ScrollBar.vertical: ScrollBar { }

                Label {
                    objectName: "noLogsLabel"
                    anchors.top: parent.top
                    anchors.topMargin: 8
                    x: 30
                    visible: page._listed && logController.model.count === 0
                    text: qsTr("No logs")
                    color: vyrPal.text
                }

                delegate: Rectangle {
                    objectName: "logRow_" + index
                    width: logTable.width
                    height: 28
                    readonly property var  _entry: logEntry
                    readonly property bool _isSelected: index >= 0 && index < page._selected.length && page._selected[index] === true
                    color: _isSelected ? vyrPal.buttonHighlight : (index % 2 ? vyrPal.windowShade : vyrPal.window)

                    MouseArea {
                        anchors.fill: parent
                        enabled: !page._busy
                        onClicked: page._toggle(index)
                    }
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        Label {
                            width: headerRow.widths[0]
                            leftPadding: 30
                            text: _entry ? _entry.vehicleId : ""
                            color: _isSelected ? vyrPal.buttonHighlightText : vyrPal.text
                        }
                        Label {
                            width: headerRow.widths[1]
                            text: _entry ? page._dateText(_entry) : ""
                            color: _isSelected ? vyrPal.buttonHighlightText : vyrPal.text
                        }
                        Label {
                            width: headerRow.widths[2]
                            text: _entry ? _entry.sizeStr : ""
                            color: _isSelected ? vyrPal.buttonHighlightText : vyrPal.text
                        }
                        Label {
                            objectName: "logStatus_" + index
                            width: headerRow.widths[3]
                            elide: Text.ElideRight
                            text: _entry ? _entry.status : ""
                            color: _isSelected ? vyrPal.buttonHighlightText : vyrPal.text
                            // A status too long for the column (the reason of an error) reads
                            // whole under the pointer; clicks still reach the row.
                            ToolTip.visible: truncated && statusHover.containsMouse
                            ToolTip.text: text
                            MouseArea {
                                id: statusHover
                                objectName: "logStatusHover_" + index
                                anchors.fill: parent
                                hoverEnabled: true
                                acceptedButtons: Qt.NoButton
                            }
                        }
                    }
                }
            }

            // What a cancelled or failed download kept, and where: the operator deletes it here.
            RowLayout {
                objectName: "keptPartialPanel"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: logController.keptPartialFiles.length > 0
                spacing: 8
                Label {
                    objectName: "keptPartialLabel"
                    Layout.fillWidth: true
                    wrapMode: Text.WrapAnywhere
                    color: vyrPal.text
                    text: logController.keptPartialFiles.length === 1
                          ? qsTr("Partial log kept: %1").arg(logController.keptPartialFiles[0])
                          : qsTr("Partial logs kept:\n%1").arg(logController.keptPartialFiles.join("\n"))
                }
                Button {
                    objectName: "deletePartialButton"
                    text: logController.keptPartialFiles.length === 1 ? qsTr("Delete Partial Log") : qsTr("Delete Partial Logs")
                    enabled: !page._busy
                    onClicked: logController.deletePartialFiles()
                }
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 160
            Layout.fillWidth: false
            spacing: 8

            Button {
                objectName: "refreshButton"
                Layout.fillWidth: true
                text: qsTr("Refresh")
                enabled: !page._busy
                onClicked: {
                    if (!page._vehicle || page._vehicle.isOfflineEditingVehicle) {
                        messageDialog.title = qsTr("Log Refresh")
                        messageDialog.text = qsTr("You must be connected to a vehicle in order to download logs.")
                        messageDialog.open()
                    } else {
                        logController.refresh()
                    }
                }
            }
            Button {
                objectName: "downloadButton"
                Layout.fillWidth: true
                text: qsTr("Download")
                enabled: !page._busy && page._selectedCount > 0
                onClicked: folderDialog.open()
            }
            Button {
                objectName: "eraseAllButton"
                Layout.fillWidth: true
                text: qsTr("Erase All")
                enabled: !page._busy && logController.model.count > 0
                onClicked: eraseDialog.open()
            }
            Button {
                objectName: "cancelButton"
                Layout.fillWidth: true
                text: qsTr("Cancel")
                enabled: page._busy
                onClicked: logController.cancel()
            }
        }
    }

    VyrFileDialog {
        id: folderDialog
        title: qsTr("Select save directory")
        folder: Tarvelin.settingsManager.appSettings.logSavePath
        selectFolder: true
        onAcceptedForLoad: page._startDownload(file)
    }

    Dialog {
        id: eraseDialog
        objectName: "eraseDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 480
        modal: true
        title: qsTr("Delete All Log Files")
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            width: eraseDialog.availableWidth
            wrapMode: Text.WordWrap
            text: qsTr("All log files will be erased permanently. Is this really what you want?")
        }
        onAccepted: logController.eraseAll()
    }

    Dialog {
        id: messageDialog
        objectName: "messageDialog"
        property alias text: messageLabel.text
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 480
        modal: true
        standardButtons: Dialog.Ok
        Label {
            id: messageLabel
            width: messageDialog.availableWidth
            wrapMode: Text.WordWrap
        }
    }
}
