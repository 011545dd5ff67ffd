import QtQuick 2.15
import QtQuick.Dialogs 1.3

import Tarvelin.Controllers 1.0

// The platform's file dialog for opening or saving one file; reports a local path.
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

    // The platform dialog is made when it first opens and only then follows a change of the
    // folder: the folder is set again once it is open, so that it starts there every time.
    function open() {
        _dialog.open()
        _dialog.folder = _folderUrl !== "" ? _folderUrl : _dialog.shortcuts.home
    }
    function close() { _dialog.close() }

    VyrFileDialogController { id: _controller }

    FileDialog {
        id: _dialog
        title: root.title
        folder: root._folderUrl !== "" ? root._folderUrl : shortcuts.home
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
