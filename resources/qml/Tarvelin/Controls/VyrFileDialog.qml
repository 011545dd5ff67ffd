import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as PlatformDialogs
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Palette 1.0

// The file dialog for opening or saving one file; reports a local path. It is the platform's
// dialog, or, where the core plugin's options ask for it, a dialog of the program's own that
// lists the files of the folder that fit the chosen name filter, takes a file name for a save
// (with the filter's extension added, a replaced file confirmed) and deletes files. Choosing a
// folder is always left to the platform's dialog.
Item {
    id: root

    property string title
    property string folder
    property var    nameFilters: []
    property bool   selectExisting: true
    property bool   selectFolder: false

    signal acceptedForLoad(string file)
    signal acceptedForSave(string file)
    signal rejected()

    // The core plugin's option set: whether the program's own dialog is used.
    property var _options: Tarvelin.corePlugin.options
    readonly property bool _ownDialog: !!_options && _options.useMobileFileDialog && !selectFolder

    // The folder as a file URL, each path segment encoded ("#" or "%" in a folder name stay
    // part of the path).
    readonly property string _folderUrl: {
        if (root.folder === "") {
            return ""
        }
        var segments = root.folder.split("/")
        for (var i = 0; i < segments.length; i++) {
            segments[i] = encodeURIComponent(segments[i])
        }
        return "file://" + segments.join("/")
    }

    // A dialog of its own for every opening: one made once would offer, in a later save, the
    // name of the file chosen before (a plan cleared since, for one). The platform's starts in
    // the folder.
    function open() {
        if (_ownDialog) {
            _loader.active = false
            _ownLoader.active = false
            _ownLoader.active = true
            _ownLoader.item.open()
            return
        }
        _ownLoader.active = false
        _loader.active = false
        _loader.active = true
        var dialog = _loader.item
        var folder = _folderUrl !== "" ? _folderUrl : dialog.shortcuts.home
        dialog.folder = folder
        dialog.open()
        dialog.folder = folder
    }
    function close() {
        if (_loader.item) {
            _loader.item.close()
        }
        if (_ownLoader.item) {
            _ownLoader.item.close()
        }
    }

    /// The wildcard patterns of a name filter: those in its brackets ("Plan Files (*.plan)"),
    /// else the filter's own words ("*.plan *.mission").
    function _patterns(filter) {
        var text = String(filter)
        var bracketed = /\(([^)]*)\)/.exec(text)
        if (bracketed) {
            text = bracketed[1]
        }
        return text.split(/\s+/).filter(function(pattern) { return pattern !== "" })
    }

    VyrFileDialogController { id: _controller }

    Loader {
        id: _loader
        active: false
        sourceComponent: PlatformDialogs.FileDialog {
            title: root.title
            nameFilters: root.nameFilters
            selectExisting: root.selectExisting
            selectFolder: root.selectFolder

            onAccepted: {
                var file = _controller.urlToLocalFile(fileUrl)
                if (root.selectExisting) {
                    root.acceptedForLoad(file)
                } else {
                    root.acceptedForSave(file)
                }
            }
            onRejected: root.rejected()
        }
    }

    Loader {
        id: _ownLoader
        active: false
        sourceComponent: ownDialogComponent
    }

    Component {
        id: ownDialogComponent

        Dialog {
            id: ownDialog
            objectName: "ownFileDialog"
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(parent ? parent.width * 0.9 : 600, ScreenTools.defaultFontPixelWidth * 70)
            height: parent ? parent.height * 0.8 : 500
            modal: true
            closePolicy: Popup.CloseOnEscape
            title: root.title

            VyrPalette { id: dialogPal; colorGroupEnabled: enabled }

            readonly property bool   _forSave:  !root.selectExisting
            readonly property var    _filters:  root.nameFilters && root.nameFilters.length > 0 ? root.nameFilters : [qsTr("All Files (*)")]
            property int             _filterIndex: 0
            readonly property var    _filterPatterns: root._patterns(_filters[Math.min(_filterIndex, _filters.length - 1)])
            property var             _files: []
            readonly property string _typedName: nameField.text.trim()
            // A name is taken in the folder shown: it holds no folder of its own.
            readonly property bool   _nameValid: _typedName !== "" && _typedName.indexOf("/") < 0
                                                 && _typedName !== "." && _typedName !== ".."
            property string          _pendingPath
            readonly property real   _messageWidth: ScreenTools.defaultFontPixelWidth * 50

            function refresh() {
                _files = root.folder === "" ? [] : _controller.getFiles(root.folder, _filterPatterns)
            }
            on_FilterPatternsChanged: refresh()
            Component.onCompleted: refresh()

            function choose(name) {
                if (_forSave) {
                    nameField.text = name
                } else {
                    _finish(root.folder + "/" + name)
                }
            }
            function save() {
                if (!_nameValid || root.folder === "") {
                    return
                }
                var path = _controller.fullyQualifiedFilename(root.folder, _typedName, _filterPatterns)
                if (_controller.fileExists(path)) {
                    _pendingPath = path
                    replaceDialog.open()
                } else {
                    _finish(path)
                }
            }
            function _finish(path) {
                _accepted = true
                close()
                if (_forSave) {
                    root.acceptedForSave(path)
                } else {
                    root.acceptedForLoad(path)
                }
            }
            property bool _accepted: false
            onClosed: if (!_accepted) root.rejected()

            contentItem: ColumnLayout {
                spacing: ScreenTools.defaultFontPixelHeight / 2

                Label {
                    objectName: "ownFileDialogFolder"
                    Layout.fillWidth: true
                    elide: Text.ElideMiddle
                    text: root.folder !== "" ? root.folder
                                             : qsTr("No folder to show: set the save folder in the General settings.")
                }

                ComboBox {
                    objectName: "ownFileDialogFilter"
                    Layout.fillWidth: true
                    visible: ownDialog._filters.length > 1
                    model: ownDialog._filters
                    currentIndex: ownDialog._filterIndex
                    onActivated: ownDialog._filterIndex = index
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    color: dialogPal.windowShade
                    border.color: dialogPal.text
                    border.width: 1

                    ListView {
                        id: fileList
                        objectName: "ownFileDialogList"
                        anchors.fill: parent
                        anchors.margins: 1
                        clip: true
                        model: ownDialog._files
                        ScrollBar.vertical: ScrollBar { }

                        delegate: RowLayout {
                            width: fileList.width
                            spacing: ScreenTools.defaultFontPixelWidth

                            Button {
                                objectName: "ownFileDialogFile"
                                Layout.fillWidth: true
                                flat: true
                                text: modelData
                                contentItem: Label {
                                    text: modelData
                                    elide: Text.ElideRight
                                    verticalAlignment: Text.AlignVCenter
                                }
                                onClicked: ownDialog.choose(modelData)
                            }
                            Button {
                                objectName: "ownFileDialogDelete"
                                text: qsTr("Delete")
                                onClicked: {
                                    deleteDialog.fileName = modelData
                                    deleteDialog.open()
                                }
                            }
                        }
                    }

                    Label {
                        anchors.centerIn: parent
                        visible: ownDialog._files.length === 0
                        text: qsTr("No files")
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    visible: ownDialog._forSave

                    Label { text: qsTr("File name") }
                    TextField {
                        id: nameField
                        objectName: "ownFileDialogName"
                        Layout.fillWidth: true
                        selectByMouse: true
                        onAccepted: ownDialog.save()
                    }
                }

                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    Button {
                        objectName: "ownFileDialogSave"
                        visible: ownDialog._forSave
                        enabled: ownDialog._nameValid && root.folder !== ""
                        text: qsTr("Save")
                        onClicked: ownDialog.save()
                    }
                    Button {
                        objectName: "ownFileDialogCancel"
                        text: qsTr("Cancel")
                        onClicked: ownDialog.close()
                    }
                }
            }

            Dialog {
                id: replaceDialog
                objectName: "ownFileDialogReplace"
                parent: Overlay.overlay
                anchors.centerIn: parent
                // As wide as its text, fixed first: a wrapped text and the buttons size each other.
                width: ownDialog._messageWidth + leftPadding + rightPadding
                modal: true
                title: qsTr("File Exists")
                standardButtons: Dialog.Yes | Dialog.No
                Label {
                    width: ownDialog._messageWidth
                    wrapMode: Text.WordWrap
                    text: qsTr("%1 already exists. Do you want to replace it?").arg(ownDialog._pendingPath)
                }
                onAccepted: ownDialog._finish(ownDialog._pendingPath)
            }

            Dialog {
                id: deleteDialog
                objectName: "ownFileDialogDeleteConfirm"
                parent: Overlay.overlay
                anchors.centerIn: parent
                width: ownDialog._messageWidth + leftPadding + rightPadding
                modal: true
                title: qsTr("Delete File")
                standardButtons: Dialog.Yes | Dialog.No
                property string fileName
                Label {
                    width: ownDialog._messageWidth
                    wrapMode: Text.WordWrap
                    text: qsTr("Delete %1?").arg(deleteDialog.fileName)
                }
                onAccepted: {
                    _controller.deleteFile(root.folder + "/" + deleteDialog.fileName)
                    ownDialog.refresh()
                }
            }
        }
    }
}
