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

    // A platform dialog of its own for every opening: one made once would offer, in a later
    // save, the name of the file chosen before (a plan cleared since, for one). It starts in
    // the folder.
    function open() {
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
    }

    VyrFileDialogController { id: _controller }

    Loader {
        id: _loader
        active: false
        sourceComponent: FileDialog {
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
}
