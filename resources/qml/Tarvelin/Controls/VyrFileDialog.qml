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

    function open()  { _dialog.open() }
    function close() { _dialog.close() }

    VyrFileDialogController { id: _controller }

    FileDialog {
        id: _dialog
        title: root.title
        folder: root.folder !== "" ? "file://" + root.folder : shortcuts.home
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
