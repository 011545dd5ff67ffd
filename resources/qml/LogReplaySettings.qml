import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The settings of a log replay link being edited: the telemetry log to play.
RowLayout {
    id: page

    property var subEditConfig: null

    function saveSettings() {
        if (subEditConfig) {
            subEditConfig.fileName = fileField.text
        }
    }

    Label { text: qsTr("Log File") }
    TextField {
        id: fileField
        objectName: "logFileField"
        Layout.fillWidth: true
        text: page.subEditConfig ? page.subEditConfig.fileName : ""
        selectByMouse: true
    }
    Button {
        text: qsTr("Browse")
        onClicked: fileDialog.open()
    }

    VyrFileDialog {
        id: fileDialog
        title: qsTr("Select Telemetery Log")
        folder: Tarvelin.settingsManager.appSettings.telemetrySavePath
        nameFilters: [qsTr("Telemetry Logs (*.%1)").arg(Tarvelin.settingsManager.appSettings.telemetryFileExtension), qsTr("All Files (*)")]
        onAcceptedForLoad: fileField.text = file
    }
}
