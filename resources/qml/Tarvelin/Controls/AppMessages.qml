import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0

// The application log ("Console"): every logged line of this run, with saving to a file and
// the logging categories that can be switched on.
Item {
    id: page

    // Set by the QML engine's root context; null when the log model is gone.
    readonly property var _logModel: typeof debugMessageModel !== "undefined" ? debugMessageModel : null
    // A save runs on a worker thread: from the file's choice to its end, no second one starts.
    property bool   _saving:        false
    property string _saveFile:      ""
    property string _saveError:     ""

    Connections {
        target: page._logModel
        function onWriteStarted() { page._saving = true }
        function onWriteFinished(success) {
            page._saving = false
            page._saveError = success ? "" : qsTr("The log could not be saved to %1.").arg(page._saveFile)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        ListView {
            id: logView
            objectName: "appMessagesList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page._logModel
            delegate: Text {
                width: logView.width
                text: display
                color: Tarvelin.globalPalette.text
                font.family: "monospace"
                wrapMode: Text.WrapAnywhere
            }
            onCountChanged: if (followBox.checked) positionViewAtEnd()
            ScrollBar.vertical: ScrollBar { }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "saveAppLogButton"
                text: qsTr("Save App Log")
                enabled: !!page._logModel && !page._saving
                onClicked: saveDialog.open()
            }
            CheckBox {
                id: followBox
                text: qsTr("Show Latest")
                checked: true
            }
            Label {
                objectName: "saveAppLogError"
                Layout.fillWidth: true
                visible: page._saveError !== ""
                text: page._saveError
                color: Tarvelin.globalPalette.warningText
                elide: Text.ElideMiddle
            }
            Item { Layout.fillWidth: true; visible: page._saveError === "" }
            Button {
                objectName: "screenDetailsButton"
                text: qsTr("Screen Details")
                onClicked: {
                    screenDetails.show()
                    screenDetails.raise()
                    screenDetails.requestActivate()
                }
            }
            Button {
                text: qsTr("Set Logging")
                onClicked: loggingPopup.open()
            }
        }
    }

    // Shown on request only; it goes with the page.
    ScreenDetailsWindow {
        id: screenDetails
        mainWindow: page.Window.window
        visible: false
    }

    VyrFileDialog {
        id: saveDialog
        title: qsTr("Save App Log")
        selectExisting: false
        folder: Tarvelin.settingsManager.appSettings.logSavePath
        nameFilters: [qsTr("Log files (*.txt)"), qsTr("All Files (*)")]
        onAcceptedForSave: {
            page._saveFile = file
            page._saveError = ""
            page._saving = true
            page._logModel.writeMessages(file)
        }
    }

    Popup {
        id: loggingPopup
        anchors.centerIn: parent
        width: parent.width * 0.6
        height: parent.height * 0.8
        modal: true

        ListView {
            id: categoryList
            anchors.fill: parent
            clip: true
            model: loggingPopup.opened ? Tarvelin.loggingCategories() : []
            delegate: CheckBox {
                text: modelData
                checked: Tarvelin.categoryLoggingOn(modelData)
                onClicked: {
                    Tarvelin.setCategoryLoggingOn(modelData, checked)
                    Tarvelin.updateLoggingFilterRules()
                }
            }
            ScrollBar.vertical: ScrollBar { }
        }
    }
}
